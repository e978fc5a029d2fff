/// @file
/// Every field of a record by name, for transports that carry fields as keyed texts: the keys,
/// each field given out as text, each field set back from the text that arrived, the header-safe
/// form of those texts for transports that cannot carry every byte, and RecordReader, which
/// builds a whole record from a transport's key/value pairs.
///
/// @code
/// std::map<std::string, std::string> headers;  // what a text transport carries
/// quillnote::forEachField(*found, [&headers](quillnote::RecordField field, const char* data,
///                                            std::size_t size) {
///   headers[quillnote::fieldKey(field)].assign(data, size);
/// }, quillnote::HeaderSafe());
///
/// quillnote::RecordReader reader{quillnote::HeaderSafe()};
/// for (const auto& h : headers)
///   reader.add(h.first.data(), h.first.size(), h.second.data(), h.second.size());
/// CommonMessageProperties received = quillnote::emptyRecord();
/// const quillnote::ValidationResult result = reader.finish(received);
/// if (!result.ok()) std::clog << quillnote::describe(result) << '\n';
/// @endcode
///
/// The functions here may run on any thread, on records no other thread changes. The ones that
/// only read allocate nothing and never throw (header-safe forEachField: see there); setField
/// throws std::bad_alloc only, leaving the record as it was.
///
/// Write then read gives the record back: every record whose identifiers (the message's, the
/// session's and the related message's, if any) pass validateIdentifier comes back field for
/// field, in either form (the related message as a placeholder of the same identifier), when
/// read by a RecordReader of the same form (or by setField on quillnote::emptyRecord()). For any
/// other record the reading refuses the field whose identifier fails, with that field named: no
/// field is ever changed or dropped while every call reports success.
#ifndef QUILLNOTE_FIELDS_H
#define QUILLNOTE_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <quillnote/export.h>
#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <quillnote/validation.h>

namespace quillnote {

/// @struct quillnote::HeaderSafe
/// Selects the header-safe form of the field functions, as quillnote::InPlace selects a
/// constructor: `quillnote::forEachField(record, visitor, quillnote::HeaderSafe())`.
///
/// A header-safe text is percent-encoded as HTTP header values of events are: every byte
/// outside 0x21 to 0x7E, and '"' and '%', is written as '%' and two uppercase hexadecimal
/// digits, every other byte as it is; so the text holds only bytes from 0x21 to 0x7E and no
/// transport trims, folds or cuts it. Reading takes the digits in either case; a '%' not
/// followed by two hexadecimal digits, or a raw byte outside 0x21 to 0x7E (the transport changed
/// the value), is refused as InvalidCharacter with that byte and its offset.
///
/// In this form a field whose text is empty (a type, a topic or the user, or no related
/// message) is not written at all and reads back as empty, so that no transport ever sees an
/// empty value; the priority, the delivery mode and both identifiers are always written (an
/// identifier whose text is empty as the two bytes `""`, which the reading refuses).
/// describe(result, HeaderSafe()) words this form's refusals. (Defined in results.h.)

/// A record with both identifiers and every text empty, priority 1, delivery mode
/// DefaultDelivery and no related message: nothing generated, nothing allocated, never throws.
/// The record to give RecordReader::finish, or to fill with setField (a default-constructed
/// record would generate two identifiers only to have them overwritten).
inline CommonMessageProperties emptyRecord() {
  return CommonMessageProperties(UUId(std::string()), UUId(std::string()), std::string(),
                                 std::string());
}

/// The key under which the field is known on a wire: the member name the printers write,
/// "messageId", "messageType", "priority", "replyTopic", "targetTopic", "relatedToMessage",
/// "sessionId", "userId" or "deliveryMode"; "" for None and for a number that is no field.
/// Static text, never null, never to be freed.
QUILLNOTE_EXPORT const char* fieldKey(RecordField field) noexcept;

/// The field whose key (see fieldKey) is exactly the `size` bytes at `data`, case-sensitive;
/// None for any other bytes, the empty text and "" included. Reads only [data, data + size)
/// (a null `data` with `size` 0 is the empty text).
QUILLNOTE_EXPORT RecordField fieldFromKey(const char* data, std::size_t size) noexcept;

/// Sets one field of `record` from its text, as it arrived: the reverse of forEachField.
///
/// - Texts (MessageType, TargetTopic, ReplyTopic, UserId): stored as given, as the setters do;
///   validate() is there to judge them. Never refused.
/// - Numbers (Priority, DeliveryMode): an optional '-' and decimal digits, nothing else (no
///   '+', no space). The first byte that is neither gives InvalidCharacter with its offset and
///   value, even if the digits before it are too many; no digits at all ("" or a lone "-") give
///   EmptyValue; a number beyond the field's 32 bits gives ValueTooLong with the text's length
///   as offset. Leading zeros are allowed ("007" is 7, a million zeros are 0) and "-0" is 0. A
///   number that fits is stored as given: validate() judges the priority.
/// - Identifiers (MessageId, SessionId): must pass validateIdentifier, else its code, with the
///   offset where the text first departs from canonical form for InvalidCharacter (its length
///   when it is a correct start that ends early, byte 0 then) or its length for ValueTooLong.
/// - RelatedToMessage: the empty text removes the link; otherwise an identifier that passes
///   validateIdentifier, linked as quillnote::placeholder of it.
/// - None or a number that is no field: refused with InvalidCharacter, offset 0 and byte 0.
/// - A size no text can have (above std::string's max_size(), such as a failed read's
///   (std::size_t)-1): ValueTooLong with the size as offset, whatever the field, before any
///   byte is read.
///
/// On success the result is {None, NoError, 0, 0}; on every failure it names `field` and the
/// record is unchanged. Reads only [data, data + size). Throws std::bad_alloc only while a
/// text, an identifier or the placeholder is allocated, the record then unchanged too.
QUILLNOTE_EXPORT ValidationResult setField(CommonMessageProperties& record, RecordField field,
                                           const char* data, std::size_t size);

/// setField from the header-safe text of the field (see HeaderSafe): the text is decoded, then
/// taken as setField takes it. An encoding fault (a '%' without two hexadecimal digits after it,
/// a raw byte outside 0x21 to 0x7E) is InvalidCharacter with the offset and byte in the text as
/// given; a fault of the decoded value has the offset and byte that setField gives for the
/// decoded text. The empty text is the empty text (no related message for RelatedToMessage).
/// None, a number that is no field and an impossible size as setField.
///
/// Allocates only to store what it keeps: a text is decoded straight into the record's member
/// (in the block it has, when that is large enough), an identifier on the stack. Reads only
/// [data, data + size); the record is unchanged on every refusal and under std::bad_alloc.
QUILLNOTE_EXPORT ValidationResult setField(CommonMessageProperties& record, RecordField field,
                                           const char* data, std::size_t size, HeaderSafe);

/// @cond
namespace detail {
// forEachField's walk, compiled into the library: it calls `visit(context, field, data, size)`
// for each field, and forEachField's inline adapter turns that back into the caller's visitor.
using FieldVisit = void (*)(void* context, RecordField field, const char* data, std::size_t size);
QUILLNOTE_EXPORT void visitFields(const CommonMessageProperties& record, FieldVisit visit,
                                  void* context);
// The same walk in header-safe form.
QUILLNOTE_EXPORT void visitFieldsHeaderSafe(const CommonMessageProperties& record, FieldVisit visit,
                                            void* context);

template <class Visitor>
void visitOne(void* context, RecordField field, const char* data, std::size_t size) {
  (*static_cast<Visitor*>(context))(field, data, size);
}
}  // namespace detail
/// @endcond

/// Calls `visitor(RecordField field, const char* data, std::size_t size)` once per field of
/// `record`, in the printers' order (messageId, messageType, priority, replyTopic, targetTopic,
/// relatedToMessage, sessionId, userId, deliveryMode): texts as they are, identifiers as their
/// text, priority and delivery mode in decimal ("-" for a negative number, no leading zeros),
/// the related message as its identifier, the empty text when there is none (and the two bytes
/// `""` for a related message whose identifier is the empty text, so that it is refused when
/// read back rather than read as no link). What setField reads back gives the same record, the
/// related message then a placeholder, for the records the file comment names; any other
/// record's reading refuses the field whose identifier is not canonical.
///
/// The bytes are valid only during the call (the numbers are written on the stack). Never
/// allocates; raises nothing of its own, only what `visitor` raises, which then ends the walk.
///
/// @code
/// quillnote::forEachField(record, [](quillnote::RecordField field, const char* data,
///                                    std::size_t size) {
///   std::cout << quillnote::fieldKey(field) << '=' << std::string(data, size) << '\n';
/// });
/// @endcode
template <class Visitor>
void forEachField(const CommonMessageProperties& record, Visitor&& visitor) {
  using Target = typename std::remove_reference<Visitor>::type;
  detail::visitFields(
      record, &detail::visitOne<Target>,
      const_cast<void*>(static_cast<const volatile void*>(std::addressof(visitor))));
}

/// forEachField on a message's record, read in place (the record is not copied).
template <class Visitor>
void forEachField(const Quillnote& message, Visitor&& visitor) {
  forEachField(message.getRecord(), std::forward<Visitor>(visitor));
}

/// forEachField in header-safe form (see HeaderSafe): the same order and visitor, each text
/// percent-encoded, the fields whose text is empty left out. A text with nothing to escape is
/// given out in place, as plain forEachField gives it; one with something to escape is encoded
/// into a buffer on the stack when it is at most 255 bytes long, so that a record whose texts
/// all are allocates nothing, and into one block of the heap for that text when it is longer,
/// which may throw std::bad_alloc (the walk then ends). The bytes are valid only during the call.
template <class Visitor>
void forEachField(const CommonMessageProperties& record, Visitor&& visitor, HeaderSafe) {
  using Target = typename std::remove_reference<Visitor>::type;
  detail::visitFieldsHeaderSafe(
      record, &detail::visitOne<Target>,
      const_cast<void*>(static_cast<const volatile void*>(std::addressof(visitor))));
}

/// Header-safe forEachField on a message's record, read in place.
template <class Visitor>
void forEachField(const Quillnote& message, Visitor&& visitor, HeaderSafe tag) {
  forEachField(message.getRecord(), std::forward<Visitor>(visitor), tag);
}

/// A whole record from the key/value pairs a transport delivers, in any order: each pair is
/// given to add(), then finish() hands the record over.
///
/// @code
/// quillnote::RecordReader reader;  // plain texts; reader{quillnote::HeaderSafe()} for encoded
/// const std::string& id = record.getMessageId().getValue();
/// reader.add("messageId", 9, id.data(), id.size());  // and so on, for each pair that arrived
/// CommonMessageProperties received = quillnote::emptyRecord();
/// if (!reader.finish(received).ok()) { ... }
/// @endcode
///
/// Each value is read as setField (or its header-safe form) reads it, into a record built from
/// the received identifiers: nothing is generated. The message identifier, the session
/// identifier, the priority and the delivery mode must come; a text that does not come is
/// empty, a related message that does not come is none. No field may come twice.
///
/// Ownership and failure: the reader owns the record it is filling and allocates only to store
/// what it keeps (the texts, the identifiers, the related message's placeholder); add() throws
/// std::bad_alloc only, the reader then as it was. Threads: one thread at a time per reader.
///
/// Binary interface: the layout below is fixed for this SONAME (a record, a result and two
/// flags); the size may grow only with a new SONAME.
class QUILLNOTE_EXPORT RecordReader {
 public:
  /// A reader of plain texts, as forEachField gives them. Allocates nothing.
  RecordReader() noexcept;
  /// A reader of header-safe texts, as forEachField(..., HeaderSafe()) gives them.
  explicit RecordReader(HeaderSafe) noexcept;

  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  /// Takes one pair: the key as fieldFromKey reads it, the value as setField reads it.
  /// - a key that names no field: {None, NoError, 0, 0}, the pair left alone (transports add
  ///   headers of their own);
  /// - a field taken: {field, NoError, 0, 0};
  /// - a field that came before: {field, FieldRepeated, 0, 0};
  /// - a value setField refuses: setField's result.
  /// A refused pair changes nothing of the record; the first refusal is also what finish()
  /// gives. Reads only the two ranges given.
  ValidationResult add(const char* key, std::size_t keySize, const char* value,
                       std::size_t valueSize);
  /// add() for a field known by name: None or a number that is no field is refused with
  /// InvalidCharacter, as setField refuses it.
  ValidationResult add(RecordField field, const char* value, std::size_t valueSize);

  /// Ends the record. The first refusal that add() gave, if any; else {field, FieldMissing, 0, 0}
  /// for the first of the message identifier, priority, session identifier and delivery mode
  /// (in that order) that never came; else moves the record into `out` and gives
  /// {None, NoError, 0, 0}. `out` is changed only on success. Whatever the result, the reader
  /// is then empty, ready for the next record's pairs. Never throws.
  ValidationResult finish(CommonMessageProperties& out) noexcept;

 private:
  CommonMessageProperties record_;
  ValidationResult refusal_;  // the first refusal since the record began; ok() if none
  std::uint32_t given_;       // bit n: the field numbered n came
  bool headerSafe_;
};

}  // namespace quillnote

#endif  // QUILLNOTE_FIELDS_H

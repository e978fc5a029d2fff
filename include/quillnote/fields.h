/// @file
/// Every field of a record by name, for transports that carry fields as keyed texts: the keys,
/// each field given out as text, and each field set back from the text that arrived.
///
/// @code
/// CommonMessageProperties received = record;
/// quillnote::forEachField(*found, [&](quillnote::RecordField field, const char* data,
///                                     std::size_t size) {
///   std::clog << quillnote::fieldKey(field) << ": " << std::string(data, size) << '\n';
///   quillnote::ValidationResult result = quillnote::setField(received, field, data, size);
///   if (!result.ok()) std::clog << quillnote::describe(result) << '\n';
/// });
/// @endcode
///
/// The functions here may run on any thread, on records no other thread changes. The ones that
/// only read allocate nothing and never throw; setField throws std::bad_alloc only, leaving the
/// record as it was.
#ifndef QUILLNOTE_FIELDS_H
#define QUILLNOTE_FIELDS_H

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include <quillnote/export.h>
#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <quillnote/validation.h>

namespace quillnote {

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
///
/// On success the result is {None, NoError, 0, 0}; on every failure it names `field` and the
/// record is unchanged. Reads only [data, data + size). Throws std::bad_alloc only while a
/// text, an identifier or the placeholder is allocated, the record then unchanged too.
QUILLNOTE_EXPORT ValidationResult setField(CommonMessageProperties& record, RecordField field,
                                           const char* data, std::size_t size);

/// @cond
namespace detail {
// forEachField's walk, compiled into the library: it calls `visit(context, field, data, size)`
// for each field, and forEachField's inline adapter turns that back into the caller's visitor.
using FieldVisit = void (*)(void* context, RecordField field, const char* data, std::size_t size);
QUILLNOTE_EXPORT void visitFields(const CommonMessageProperties& record, FieldVisit visit,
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
/// the related message as its identifier, the empty text when there is none. What setField
/// reads back gives the same record, the related message then a placeholder.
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

}  // namespace quillnote

#endif  // QUILLNOTE_FIELDS_H

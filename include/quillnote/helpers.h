/// @file
/// Helpers every component needs beside the classes: building a reply, checking a whole record
/// with the reason, checking texts in receive buffers, printing records and messages for logs,
/// telling "no message" apart, and reading a payload as its own type.
///
/// @code
/// CommonMessageProperties reply = quillnote::replyTo(request, "stock.level.reply");
/// quillnote::ValidationResult check = quillnote::validate(reply);
/// if (!check.ok()) std::clog << quillnote::describe(check) << '\n';
/// std::clog << *request << '\n';  // one line, every field by name, bytes escaped
/// @endcode
///
/// Nothing here adds state to the classes, and nothing raises an exception of its own: the
/// functions that only read allocate nothing and never throw; the ones that build a record or a
/// text throw std::bad_alloc only, leaving their arguments unchanged. All may run on any thread,
/// on objects no other thread is changing.
#ifndef QUILLNOTE_HELPERS_H
#define QUILLNOTE_HELPERS_H

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#if __cplusplus >= 201703L
#include <string_view>
#endif

#include <quillnote/export.h>
#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <quillnote/serializable.h>

/// Writes the record on one line: `CommonMessageProperties{messageId="...", messageType="...",
/// priority=1, replyTopic="...", targetTopic="...", relatedToMessage="..." or none,
/// sessionId="...", userId="...", deliveryMode=0}`.
///
/// Texts and identifiers are quoted; the related message is shown by its identifier. Every
/// byte outside 0x20 to 0x7E is escaped (`\n`, `\r`, `\t`, otherwise `\xhh` in lowercase hex),
/// and so are `"` and `\` (as `\"` and `\\`), so no text can end the line or a quoted field
/// early. Numbers are written in decimal whatever the stream's flags. The stream's width is not
/// applied to the line but is consumed (reset to 0) as by every standard inserter, so
/// `out << std::setw(12) << record << "|"` pads nothing. Declared at global scope beside the
/// class, so argument-dependent lookup finds it. Fails only as the stream's own output does.
QUILLNOTE_EXPORT std::ostream& operator<<(std::ostream& out, const CommonMessageProperties& record);

/// Writes the message on one line as the record is written, headed `Quillnote{`, with
/// `payload=present` or `payload=absent` before the closing brace; the payload itself is never
/// called. The width is consumed, not applied, and it fails, as above.
QUILLNOTE_EXPORT std::ostream& operator<<(std::ostream& out, const Quillnote& message);

namespace quillnote {

/// A record for the reply to `request`, of type `messageType`.
///
/// The record has a freshly generated message identifier, target topic = the request's reply
/// topic, an empty reply topic, the request as related message, and the request's session
/// identifier, user, priority and delivery mode. The reply keeps the request alive (and with it
/// the request's payload and every message it relates to) for as long as the record, or a
/// message built from it, lives; chains of replies are released without deep recursion.
///
/// A null `request` gives a record with fresh identifiers, type `messageType`, every text else
/// empty, priority 1 and no related message; a request with an empty reply topic gives a reply
/// with an empty target topic. validate() reports both as a target topic with EmptyValue (after
/// the type, if `messageType` itself is wrong).
QUILLNOTE_EXPORT CommonMessageProperties replyTo(const boost::shared_ptr<Quillnote>& request,
                                                 const std::string& messageType);

/// A field of a record: what a ValidationResult is about (None when nothing failed), and the
/// name under which forEachField gives a field out and setField takes one in. The numbers are
/// fixed; the first five are those validate() reports.
enum class RecordField : std::int32_t {
  None = 0,              ///< no field: nothing failed, or a key that names no field
  MessageType = 1,       ///< the message type
  TargetTopic = 2,       ///< the target topic (must not be empty)
  ReplyTopic = 3,        ///< the reply topic (may be empty)
  Priority = 4,          ///< the priority
  MessageId = 5,         ///< the message identifier
  RelatedToMessage = 6,  ///< the related message, known by its identifier
  SessionId = 7,         ///< the session identifier
  UserId = 8,            ///< the user
  DeliveryMode = 9       ///< the delivery mode
};

/// What validate() or setField() found: the field that failed and why. A plain value; copying
/// never fails.
struct ValidationResult {
  /// From validate(): the first field that failed, in the order it checks them, None if none
  /// did. From setField(): the field it was given when it failed, None when it succeeded.
  RecordField field;
  /// That field's result, as its validator gives it; NoError exactly when all went well.
  CommonMessageProperties::ErrorCode code;
  /// For InvalidCharacter the offset of the first offending byte, for ValueTooLong the length
  /// of the text; 0 otherwise.
  std::size_t offset;
  /// For InvalidCharacter the offending byte itself; 0 otherwise.
  unsigned char byte;

  /// True when the whole record is valid.
  bool ok() const { return code == CommonMessageProperties::NoError; }
};

/// Checks a whole record with the validators' rules: the message type (validateType), the
/// target topic (validateTopic, empty not allowed), the reply topic (validateTopic, empty
/// allowed) and the priority (validatePriority), in that order; the first failure decides.
///
/// Gives exactly the validators' codes. Valid texts are checked by the validators' fast byte
/// check alone; the offset is looked for only once a text has failed. Any bytes and lengths
/// are read within their texts.
QUILLNOTE_EXPORT ValidationResult validate(const CommonMessageProperties& record) noexcept;

/// validate() on the message's record, read in place: the same result as
/// validate(message.getProperties()) without the copy.
QUILLNOTE_EXPORT ValidationResult validate(const Quillnote& message) noexcept;

/// The field's name for a person: "message type", "target topic", "reply topic", "priority",
/// "message identifier", "related message", "session identifier", "user", "delivery mode", or
/// "no field" for None and for a number that is no field. Static text, never to be freed.
QUILLNOTE_EXPORT const char* fieldName(RecordField field) noexcept;

/// The result in one sentence for a person, without a final full stop: "the record is valid",
/// or the field's name, then the reason, e.g. "target topic: byte 0x20 (space) at offset 14 is
/// outside 0x21 to 0x7F", "message type: the text is longer than 255 bytes (300 bytes)",
/// "priority: the priority is not 0, 1 or 2"; for what setField() refuses, "priority: byte
/// 0x78 ('x') at offset 1 is not a decimal digit", "session identifier: the text is not an
/// identifier in canonical form from offset 3 on", "no field: the key names no field of a
/// record".
QUILLNOTE_EXPORT std::string describe(const ValidationResult& result);

/// validateType's rules on the `size` bytes at `data`, for a text in a receive buffer; the
/// same answer as CommonMessageProperties::validateType on a std::string of those bytes.
///
/// A null `data` with `size` 0 is the empty text; a null `data` with any other size is the
/// caller's error and is not detected. Reads only [data, data + size).
QUILLNOTE_EXPORT CommonMessageProperties::ErrorCode validateType(const char* data,
                                                                 std::size_t size) noexcept;

/// validateTopic's rules on the `size` bytes at `data`; the same answer as
/// CommonMessageProperties::validateTopic on a std::string of those bytes. Pointer and size as
/// for validateType above.
QUILLNOTE_EXPORT CommonMessageProperties::ErrorCode validateTopic(const char* data,
                                                                  std::size_t size,
                                                                  bool allowEmpty) noexcept;

#if __cplusplus >= 201703L
/// validateType on the viewed bytes (C++17 and later).
inline CommonMessageProperties::ErrorCode validateType(std::string_view type) noexcept {
  return validateType(type.data(), type.size());
}

/// validateTopic on the viewed bytes (C++17 and later).
inline CommonMessageProperties::ErrorCode validateTopic(std::string_view topic,
                                                        bool allowEmpty) noexcept {
  return validateTopic(topic.data(), topic.size(), allowEmpty);
}
#endif

/// The identifier check for text that arrived from elsewhere: NoError for canonical text of
/// any version (36 bytes, lowercase hexadecimal, hyphens at 8, 13, 18 and 23; the all-zero
/// identifier included) and for the null identifier text "00000000-00000-00000-0000";
/// EmptyValue for an empty text, ValueTooLong for more than 36 bytes, InvalidCharacter for
/// anything else (uppercase hexadecimal included: identifiers compare as text, so "A" and "a"
/// would make two identifiers of one).
///
/// validate() does not apply it to a record's identifiers, and UUId keeps any text: the system
/// lets any text be an identifier, so a record with another form stays valid; this check is for
/// a receiver that wants to refuse garbage before it keeps it. Pointer and size as for
/// validateType; reads only [data, data + size).
QUILLNOTE_EXPORT CommonMessageProperties::ErrorCode validateIdentifier(const char* data,
                                                                       std::size_t size) noexcept;

#if __cplusplus >= 201703L
/// validateIdentifier on the viewed bytes (C++17 and later).
inline CommonMessageProperties::ErrorCode validateIdentifier(std::string_view text) noexcept {
  return validateIdentifier(text.data(), text.size());
}
#endif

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
// Writes `value` in decimal into the characters that end at `end`; returns the first one.
// Holds at least 12 characters before `end` for any 32-bit value.
inline char* decimal(std::int64_t value, char* end) noexcept {
  std::uint64_t magnitude =
      value < 0 ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--end = '-';
  return end;
}

// forEachField's one body, for records and messages alike: both have getters of these names.
template <class Fields, class Visitor>
void visitFields(const Fields& fields, Visitor& visitor) {
  char digits[24];
  char* const end = digits + sizeof digits;
  const char* first;
  const UUId& messageId = fields.getMessageId();
  visitor(RecordField::MessageId, messageId.getValue().data(), messageId.getValue().size());
  visitor(RecordField::MessageType, fields.getMessageType().data(), fields.getMessageType().size());
  first = decimal(fields.getPriority(), end);
  visitor(RecordField::Priority, first, static_cast<std::size_t>(end - first));
  visitor(RecordField::ReplyTopic, fields.getReplyTopic().data(), fields.getReplyTopic().size());
  visitor(RecordField::TargetTopic, fields.getTargetTopic().data(), fields.getTargetTopic().size());
  {
    const boost::shared_ptr<Quillnote> related = fields.getRelatedToMessage();
    if (related) {
      const std::string& text = related->getMessageId().getValue();
      visitor(RecordField::RelatedToMessage, text.data(), text.size());
    } else {
      visitor(RecordField::RelatedToMessage, end, std::size_t{0});
    }
  }
  const UUId& sessionId = fields.getSessionId();
  visitor(RecordField::SessionId, sessionId.getValue().data(), sessionId.getValue().size());
  visitor(RecordField::UserId, fields.getUserId().data(), fields.getUserId().size());
  first = decimal(fields.getDeliveryMode(), end);
  visitor(RecordField::DeliveryMode, first, static_cast<std::size_t>(end - first));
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
/// allocates; raises nothing of its own, only what `visitor` raises. Header-only.
///
/// @code
/// quillnote::forEachField(record, [](quillnote::RecordField field, const char* data,
///                                    std::size_t size) {
///   std::cout << quillnote::fieldKey(field) << '=' << std::string(data, size) << '\n';
/// });
/// @endcode
template <class Visitor>
void forEachField(const CommonMessageProperties& record, Visitor&& visitor) {
  detail::visitFields(record, visitor);
}

/// forEachField on a message's record, read in place (the record is not copied).
template <class Visitor>
void forEachField(const Quillnote& message, Visitor&& visitor) {
  detail::visitFields(message, visitor);
}

/// A message that stands for another one known only by its identifier, such as the related
/// message of a record that arrived from elsewhere: link it with setRelatedToMessage.
///
/// It compares equal to the message it stands for (messages are equal by identifier), and the
/// printers show it like any related message, by its identifier. It holds `id` as its message
/// identifier and nothing else: a session identifier of empty text, every text empty, priority
/// 1, delivery mode DefaultDelivery, no related message and no payload. No identifier is
/// generated. isPlaceholder() tells it from every other message; clone() of it gives a plain
/// message with a generated identifier.
QUILLNOTE_EXPORT boost::shared_ptr<Quillnote> placeholder(const UUId& id);

/// True exactly for a message that placeholder() made; false for every other message, null
/// messages and clones of placeholders included.
QUILLNOTE_EXPORT bool isPlaceholder(const Quillnote& message) noexcept;

/// True exactly when the message's identifier is the null identifier text
/// "00000000-00000-00000-0000": for every NullMessage, and for any message whose record was
/// given that identifier; false for a clone of a null message, which has a generated one.
/// Builds nothing and generates no identifier.
QUILLNOTE_EXPORT bool isNull(const Quillnote& message) noexcept;

/// The message's payload as a `T` (a new owner while the result is held), found with
/// dynamic_cast; empty when there is no payload or it is not a `T`. Header-only.
template <class T>
boost::shared_ptr<T> payloadAs(const Quillnote& message) {
  return boost::dynamic_pointer_cast<T>(message.getPayload());
}

}  // namespace quillnote

#endif  // QUILLNOTE_HELPERS_H

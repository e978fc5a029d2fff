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
/// early. Numbers are written in decimal whatever the stream's flags; the stream's width is not
/// applied. Declared at global scope beside the class, so argument-dependent lookup finds it.
/// Failure: as the stream's own output; the record is only read.
QUILLNOTE_EXPORT std::ostream& operator<<(std::ostream& out, const CommonMessageProperties& record);

/// Writes the message on one line as the record is written, headed `Quillnote{`, with
/// `payload=present` or `payload=absent` before the closing brace; the payload itself is never
/// called. Failure: as the stream's own output; the message is only read.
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
/// the type, if `messageType` itself is wrong). Threads: `request` may be read by other threads
/// meanwhile. Failure: std::bad_alloc, and no record is made; the request is unchanged.
QUILLNOTE_EXPORT CommonMessageProperties replyTo(const boost::shared_ptr<Quillnote>& request,
                                                 const std::string& messageType);

/// The field of a record that a ValidationResult is about; None when the record is valid.
enum class RecordField : std::int32_t {
  None = 0,         ///< no field failed
  MessageType = 1,  ///< the message type
  TargetTopic = 2,  ///< the target topic (must not be empty)
  ReplyTopic = 3,   ///< the reply topic (may be empty)
  Priority = 4      ///< the priority
};

/// What validate() found: the first failing field and why. A plain value; copying never fails.
struct ValidationResult {
  /// The first field that failed, in the order validate() checks them; None if none did.
  RecordField field;
  /// That field's result, as its validator gives it; NoError exactly when `field` is None.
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
/// check alone; the offset is looked for only once a text has failed. Pure: no allocation, no
/// state; any bytes and lengths are read within their texts. Never fails.
QUILLNOTE_EXPORT ValidationResult validate(const CommonMessageProperties& record) noexcept;

/// The field's name for a person: "message type", "target topic", "reply topic", "priority",
/// or "no field" for None and for a number that is no field. Static text, never to be freed.
/// Never fails.
QUILLNOTE_EXPORT const char* fieldName(RecordField field) noexcept;

/// The result in one sentence for a person, without a final full stop: "the record is valid",
/// or the field's name, then the reason, e.g. "target topic: byte 0x20 (space) at offset 14 is
/// outside 0x21 to 0x7F", "message type: the text is longer than 255 bytes (300 bytes)",
/// "priority: the priority is not 0, 1 or 2". Failure: std::bad_alloc.
QUILLNOTE_EXPORT std::string describe(const ValidationResult& result);

/// validateType's rules on the `size` bytes at `data`, for a text in a receive buffer; the
/// same answer as CommonMessageProperties::validateType on a std::string of those bytes.
///
/// A null `data` with `size` 0 is the empty text; a null `data` with any other size is the
/// caller's error and is not detected. Reads only [data, data + size); never allocates, never
/// fails.
QUILLNOTE_EXPORT CommonMessageProperties::ErrorCode validateType(const char* data,
                                                                 std::size_t size) noexcept;

/// validateTopic's rules on the `size` bytes at `data`; the same answer as
/// CommonMessageProperties::validateTopic on a std::string of those bytes. Pointer and size as
/// for validateType above.
QUILLNOTE_EXPORT CommonMessageProperties::ErrorCode validateTopic(const char* data,
                                                                  std::size_t size,
                                                                  bool allowEmpty) noexcept;

#if __cplusplus >= 201703L
/// validateType on the viewed bytes (C++17 and later). Never allocates, never fails.
inline CommonMessageProperties::ErrorCode validateType(std::string_view type) noexcept {
  return validateType(type.data(), type.size());
}

/// validateTopic on the viewed bytes (C++17 and later). Never allocates, never fails.
inline CommonMessageProperties::ErrorCode validateTopic(std::string_view topic,
                                                        bool allowEmpty) noexcept {
  return validateTopic(topic.data(), topic.size(), allowEmpty);
}
#endif

/// True exactly when the message's identifier is the null identifier text
/// "00000000-00000-00000-0000": for every NullMessage, and for any message whose record was
/// given that identifier; false for a clone of a null message, which has a generated one.
/// Builds nothing and generates no identifier. Never allocates, never fails.
QUILLNOTE_EXPORT bool isNull(const Quillnote& message) noexcept;

/// The message's payload as a `T` (a new owner while the result is held), found with
/// dynamic_cast; empty when there is no payload or it is not a `T`. Header-only. Never fails.
/// Threads: not at the same time as setPayload on this message.
template <class T>
boost::shared_ptr<T> payloadAs(const Quillnote& message) {
  return boost::dynamic_pointer_cast<T>(message.getPayload());
}

}  // namespace quillnote

#endif  // QUILLNOTE_HELPERS_H

/// @file
/// Checking a whole record with the reason: the fields a result can name, the result itself,
/// validate(), its wording, and the validators on a receive buffer's bytes.
///
/// @code
/// quillnote::ValidationResult check = quillnote::validate(record);
/// if (!check.ok()) std::clog << quillnote::describe(check) << '\n';
/// @endcode
///
/// Every function here may run on any thread at any time on a record no other thread changes.
/// The checks are pure: they read only the bytes they are given, allocate nothing and never
/// throw; describe() allocates its sentence and throws std::bad_alloc only.
#ifndef QUILLNOTE_VALIDATION_H
#define QUILLNOTE_VALIDATION_H

#include <cstddef>
#include <cstdint>
#include <string>
#if __cplusplus >= 201703L
#include <string_view>
#endif

#include <quillnote/export.h>
#include <quillnote/properties.h>

class Quillnote;

namespace quillnote {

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
/// record"; for what a RecordReader refuses, "session identifier: the field is missing",
/// "priority: the field was given twice", "user: byte 0x25 ('%') at offset 4 is not followed by
/// two hexadecimal digits".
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

}  // namespace quillnote

#endif  // QUILLNOTE_VALIDATION_H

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
  /// of the text, for InvalidUtf8 the offset of the first byte of the bad sequence, for
  /// ReplyMismatch in a text the offset of the first byte that differs (the reply's length
  /// when it is a shorter start of what was due); 0 otherwise.
  std::size_t offset;
  /// For InvalidCharacter the offending byte itself (for a C1 control in the user, U+0080 to
  /// U+009F, the character's number, whose two bytes start at the offset); for InvalidUtf8 the
  /// byte at the offset; for ReplyMismatch in a text the reply's byte at the offset, 0 past
  /// its end; 0 otherwise.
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

/// The stricter check for a record that crosses a boundary (a transport, a log, another
/// process): validate() first, then the rules below, in this order; the first failure decides.
///
/// 1. No byte 0x7F (delete) in the type, the target topic or the reply topic: InvalidCharacter
///    with its offset and the byte. Transports and terminals treat it as a control.
/// 2. The message identifier, then the session identifier, then the related message's
///    identifier (when there is a related message) in canonical form, as validateIdentifier
///    takes it (EmptyValue, ValueTooLong with the length, InvalidCharacter where the text
///    departs from the form, with that byte or 0 at its end), and neither the null identifier
///    text nor the nil identifier 00000000-0000-0000-0000-000000000000 nor the max identifier
///    ffffffff-ffff-ffff-ffff-ffffffffffff: NullIdentifier, offset 0. The null identifier stands
///    for "no message", so a record that carries it as a real one's would be taken for the null
///    message on the other side; the nil and the max identifier are reserved values that no
///    generator makes, so a record carrying one was not made by one. validateIdentifier keeps
///    accepting both: they are canonical text, and a receiver may meet them as keys or markers
///    of its own; only a record that crosses a boundary must name a message.
/// 3. The user: at most 255 bytes (ValueTooLong with the length), valid UTF-8 (InvalidUtf8 at
///    the first byte of the first bad sequence: a stray or missing continuation byte, an
///    overlong form, a surrogate, a number above U+10FFFF), and no control character
///    (InvalidCharacter): neither C0 (0x00 to 0x1F), nor 0x7F, nor C1 (U+0080 to U+009F). An
///    empty user passes; spaces and other characters do.
///
/// validate() itself keeps the system's rules: they accept 0x7F in types and topics, take any
/// identifier text and do not look at the user, and every component of the system judges a
/// record by them, so they cannot be tightened without refusing records the system accepts.
/// This check is for the edge of a process, where those texts meet header parsers, terminals
/// and logs. Pure: reads only the record's texts, allocates nothing.
QUILLNOTE_EXPORT ValidationResult validateStrict(const CommonMessageProperties& record) noexcept;

/// validateStrict() on the message's record, read in place (no copy, no reference count
/// changed).
QUILLNOTE_EXPORT ValidationResult validateStrict(const Quillnote& message) noexcept;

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
/// two hexadecimal digits";
/// for what validateStrict() refuses, "user: the text is not valid UTF-8 from offset
/// 3 on", "target topic: byte 0x7F (delete) at offset 5 is refused for transports", "message
/// identifier: the identifier is the null identifier, which names no message"; for what
/// checkReply() finds, "target topic: the reply does not fit its request: the text departs
/// from the request's reply topic at offset 6".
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

/// @file
/// What the checks and the field readers answer, and its wording: the fields a result can name,
/// the result itself, and the sentences that put a result, a field or an error code into words
/// for a person (errorCodeName and errorCodeReason are declared in properties.h, beside the
/// codes).
///
/// @code
/// quillnote::ValidationResult check = quillnote::validate(record);
/// if (!check.ok()) std::clog << quillnote::describe(check) << '\n';
/// @endcode
///
/// The types are plain values. The functions may run on any thread at any time; fieldName
/// allocates nothing and never throws, describe() allocates its sentence and throws
/// std::bad_alloc only.
#ifndef QUILLNOTE_RESULTS_H
#define QUILLNOTE_RESULTS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <quillnote/export.h>
#include <quillnote/properties.h>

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

// The header-safe form's tag, documented with the field functions it selects (fields.h); it is
// here because describe() words that form's refusals too.
struct HeaderSafe {};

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

/// describe() for what the header-safe form refuses (setField(..., HeaderSafe()), a
/// RecordReader built with HeaderSafe()): a raw byte in a text is worded against that form's
/// range, e.g. "target topic: byte 0x20 (space) at offset 2 is outside 0x21 to 0x7E", "user:
/// byte 0x9F (non-ASCII byte) at offset 0 is outside 0x21 to 0x7E"; every other result as
/// describe() words it. Allocates its sentence and throws std::bad_alloc only.
QUILLNOTE_EXPORT std::string describe(const ValidationResult& result, HeaderSafe);

}  // namespace quillnote

#endif  // QUILLNOTE_RESULTS_H

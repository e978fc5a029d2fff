/*
 * Checks a record's texts and priority, reports the first fault as a ValidationResult, and turns
 * such a result into an English sentence. validate() runs the rules in a fixed order and records
 * field, code, offset and byte; describe() later reads only these, never the record, so what the
 * offset means for each code has to stay the same on both sides. describe() also words the
 * refusals of parsed numbers and identifiers, which come with the same type. The functions at the
 * end offer the single rules for raw character ranges.
 */
#include <quillnote/validation.h>

#include <quillnote/message.h>

#include <cstdio>
#include <string>

#include "internal/byte_check.h"
#include "internal/identifier_text.h"
#include "internal/text_rules.h"

namespace quillnote {
namespace {

// Fills in where a failed text went wrong; a passing text leaves `result` as it is.
bool failed(RecordField field, CommonMessageProperties::ErrorCode code, const std::string& text,
            ValidationResult& result) {
  if (code == CommonMessageProperties::NoError) return false;
  result.field = field;
  result.code = code;
  if (code == CommonMessageProperties::ValueTooLong) {
    // For this code the offset holds the text's full length, which describe() prints as a byte
    // count.
    result.offset = text.size();
  } else if (code == CommonMessageProperties::InvalidCharacter) {
    // The rule gives only a code, so the text is scanned again for the position. The finder must
    // refuse the same bytes as the rule: if it found none, the index below would not point at a
    // byte of the text.
    result.offset = detail::firstDisallowedByte(reinterpret_cast<const unsigned char*>(text.data()),
                                                text.size());
    result.byte = static_cast<unsigned char>(text[result.offset]);
  }
  return true;
}

// A word for the bytes a person may not recognise from their hex value alone.
const char* byteName(unsigned char byte) {
  switch (byte) {
    case 0x00:
      return "NUL";
    case '\t':
      return "tab";
    case '\n':
      return "line feed";
    case '\r':
      return "carriage return";
    case ' ':
      return "space";
    case 0x7f:
      return "DEL";
    default:
      // Fits only bytes below 0x20 or above 0x7F. A printable character such as 'A' would be
      // called non-ASCII, so callers must not pass one.
      return byte < 0x20 ? "control byte" : "non-ASCII byte";
  }
}

}  // namespace

ValidationResult validate(const CommonMessageProperties& fields) noexcept {
  ValidationResult result{RecordField::None, CommonMessageProperties::NoError, 0, 0};
  // The || chain stops at the first refusal, so a bad type hides a bad topic. The flag lets the
  // reply topic be empty but not the target topic.
  if (failed(RecordField::MessageType,
             CommonMessageProperties::validateType(fields.getMessageType()),
             fields.getMessageType(), result) ||
      failed(RecordField::TargetTopic,
             CommonMessageProperties::validateTopic(fields.getTargetTopic(), false),
             fields.getTargetTopic(), result) ||
      failed(RecordField::ReplyTopic,
             CommonMessageProperties::validateTopic(fields.getReplyTopic(), true),
             fields.getReplyTopic(), result)) {
    return result;
  }
  // Reached only when all three texts have passed. A priority has no position to point at, so
  // offset and byte stay 0.
  const CommonMessageProperties::ErrorCode priority =
      CommonMessageProperties::validatePriority(fields.getPriority());
  if (priority != CommonMessageProperties::NoError) {
    result.field = RecordField::Priority;
    result.code = priority;
  }
  return result;
}

ValidationResult validate(const Quillnote& message) noexcept {
  return validate(message.getRecord());
}

// The switch has no default, so a compiler can warn when a new field lacks a name. None and values
// outside the enum end at the last return.
const char* fieldName(RecordField field) noexcept {
  switch (field) {
    case RecordField::MessageType:
      return "message type";
    case RecordField::TargetTopic:
      return "target topic";
    case RecordField::ReplyTopic:
      return "reply topic";
    case RecordField::Priority:
      return "priority";
    case RecordField::MessageId:
      return "message identifier";
    case RecordField::RelatedToMessage:
      return "related message";
    case RecordField::SessionId:
      return "session identifier";
    case RecordField::UserId:
      return "user";
    case RecordField::DeliveryMode:
      return "delivery mode";
    case RecordField::None:
      break;
  }
  return "no field";
}

namespace {

// Selects the wording, because one code means different things: InvalidCharacter is a byte outside
// the allowed range in a text, but a non-digit in a number.
enum class FieldKind { Text, Number, Identifier, NoField };

FieldKind kindOf(RecordField field) {
  switch (field) {
    case RecordField::MessageType:
    case RecordField::TargetTopic:
    case RecordField::ReplyTopic:
    case RecordField::UserId:
      return FieldKind::Text;
    case RecordField::Priority:
    case RecordField::DeliveryMode:
      return FieldKind::Number;
    case RecordField::MessageId:
    case RecordField::RelatedToMessage:
    case RecordField::SessionId:
      return FieldKind::Identifier;
    case RecordField::None:
      break;
  }
  return FieldKind::NoField;
}

// The reason for what setField refuses in a number or an identifier, or for a key that names no
// field; the codes these fields cannot give fall back on errorCodeReason.
void describeParsed(const ValidationResult& result, FieldKind kind, std::string& sentence) {
  char detail[128];
  const CommonMessageProperties::ErrorCode code = result.code;
  if (kind == FieldKind::NoField) {
    sentence += "the key names no field of a record";
  } else if (kind == FieldKind::Number && code == CommonMessageProperties::InvalidCharacter) {
    // Printable bytes are shown as themselves, so 'x' gives byte 0x78 ('x'). The space, 0x20, is
    // left out of the range and goes to byteName, as a quoted blank is easily missed.
    if (result.byte >= 0x21 && result.byte <= 0x7e) {
      std::snprintf(
          detail, sizeof detail, "byte 0x%02X ('%c') at offset %zu is not a decimal digit",
          static_cast<unsigned>(result.byte), static_cast<char>(result.byte), result.offset);
    } else {
      std::snprintf(detail, sizeof detail, "byte 0x%02X (%s) at offset %zu is not a decimal digit",
                    static_cast<unsigned>(result.byte), byteName(result.byte), result.offset);
    }
    sentence += detail;
  } else if (kind == FieldKind::Number && code == CommonMessageProperties::EmptyValue) {
    sentence += "the text has no digits";
  } else if (kind == FieldKind::Number && code == CommonMessageProperties::ValueTooLong) {
    // Here too the offset is the length of the text, not the place where the number grew too
    // large.
    std::snprintf(detail, sizeof detail, "the number does not fit in 32 bits (%zu bytes)",
                  result.offset);
    sentence += detail;
  } else if (kind == FieldKind::Identifier && code == CommonMessageProperties::InvalidCharacter) {
    std::snprintf(detail, sizeof detail,
                  "the text is not an identifier in canonical form from offset %zu on",
                  result.offset);
    sentence += detail;
  } else if (kind == FieldKind::Identifier && code == CommonMessageProperties::ValueTooLong) {
    std::snprintf(detail, sizeof detail, "the text is longer than 36 bytes (%zu bytes)",
                  result.offset);
    sentence += detail;
  } else {
    sentence += errorCodeReason(code);
  }
}

}  // namespace

// A result with a fault but no field comes from an unknown key and reads "no field: the key names
// no field of a record".
std::string describe(const ValidationResult& result) {
  if (result.ok()) return "the record is valid";
  std::string sentence = fieldName(result.field);
  sentence += ": ";
  const FieldKind kind = kindOf(result.field);
  if (kind != FieldKind::Text) {
    describeParsed(result, kind, sentence);
    return sentence;
  }
  // Enough for the longest sentence below: with "carriage return" and a 20-digit offset it takes
  // 82 characters.
  char detail[96];
  if (result.code == CommonMessageProperties::InvalidCharacter) {
    std::snprintf(detail, sizeof detail, "byte 0x%02X (%s) at offset %zu is outside 0x21 to 0x7F",
                  static_cast<unsigned>(result.byte), byteName(result.byte), result.offset);
    sentence += detail;
  } else {
    sentence += errorCodeReason(result.code);
    if (result.code == CommonMessageProperties::ValueTooLong) {
      std::snprintf(detail, sizeof detail, " (%zu bytes)", result.offset);
      sentence += detail;
    }
  }
  return sentence;
}

}  // namespace quillnote

// The qualified name defines a function already declared in the header, so a changed signature
// fails to compile here and does not add a new overload. The text is given by pointer and size.
CommonMessageProperties::ErrorCode quillnote::validateType(const char* data,
                                                           std::size_t size) noexcept {
  return detail::typeRule(data, size);
}

CommonMessageProperties::ErrorCode quillnote::validateTopic(const char* data, std::size_t size,
                                                            bool allowEmpty) noexcept {
  return detail::topicRule(data, size, allowEmpty);
}

// Passes on the code alone; the offset that checkIdentifier also finds is dropped, so a caller
// cannot learn from this function where the text went wrong.
CommonMessageProperties::ErrorCode quillnote::validateIdentifier(const char* data,
                                                                 std::size_t size) noexcept {
  return detail::checkIdentifier(data, size).code;
}

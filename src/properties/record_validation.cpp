/*
 * Puts a record's message type, target topic, reply topic and priority through the
 * CommonMessageProperties validators in that order, and stops at the first one that fails. The
 * outcome is a ValidationResult naming the field and the code, with an offset and a byte where the
 * code calls for them. describe turns that result into one sentence and must read the offset the
 * way it was filled in, since its meaning depends on the code.
 */
#include <quillnote/helpers.h>

#include <cstdio>
#include <string>

#include "byte_check.h"

namespace quillnote {
namespace {

// Fills in where a failed text went wrong; a passing text leaves `result` as it is.
bool failed(RecordField field, CommonMessageProperties::ErrorCode code, const std::string& text,
            ValidationResult& result) {
  if (code == CommonMessageProperties::NoError) return false;
  result.field = field;
  result.code = code;
  if (code == CommonMessageProperties::ValueTooLong) {
    // Here the offset is the whole length and not a position; describe prints it as a byte count.
    result.offset = text.size();
  } else if (code == CommonMessageProperties::InvalidCharacter) {
    // InvalidCharacter means that some byte was refused, so the offset found lies inside the text
    // and can index it below.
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
    default:
      // Reached only for bytes without a name of their own: 0x1B gives "control byte", 0xE9 gives
      // "non-ASCII byte".
      return byte < 0x20 ? "control byte" : "non-ASCII byte";
  }
}

}  // namespace

ValidationResult validate(const CommonMessageProperties& record) noexcept {
  ValidationResult result{RecordField::None, CommonMessageProperties::NoError, 0, 0};
  // The chain short-circuits, so a later field cannot overwrite the failure already stored. An
  // empty reply topic passes; an empty target topic does not.
  if (failed(RecordField::MessageType,
             CommonMessageProperties::validateType(record.getMessageType()),
             record.getMessageType(), result) ||
      failed(RecordField::TargetTopic,
             CommonMessageProperties::validateTopic(record.getTargetTopic(), false),
             record.getTargetTopic(), result) ||
      failed(RecordField::ReplyTopic,
             CommonMessageProperties::validateTopic(record.getReplyTopic(), true),
             record.getReplyTopic(), result)) {
    return result;
  }
  const CommonMessageProperties::ErrorCode priority =
      CommonMessageProperties::validatePriority(record.getPriority());
  if (priority != CommonMessageProperties::NoError) {
    result.field = RecordField::Priority;
    result.code = priority;
  }
  return result;
}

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
    case RecordField::None:
      break;
  }
  return "no field";
}

std::string describe(const ValidationResult& result) {
  if (result.ok()) return "the record is valid";
  std::string sentence = fieldName(result.field);
  sentence += ": ";
  // The longest text, with "carriage return" and a 20-digit offset, takes 82 characters and a
  // terminator, so it fits.
  char detail[96];
  if (result.code == CommonMessageProperties::InvalidCharacter) {
    // A message type of "a b" ends up as "message type: byte 0x20 (space) at offset 1 is outside
    // 0x21 to 0x7F".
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

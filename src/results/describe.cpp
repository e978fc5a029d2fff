// Every sentence a result is put into: the fields' names, the error codes' names and reasons,
// and describe() for every producer's refusals (validate, validateStrict, setField in both forms,
// RecordReader, checkReply). One file, so that a reason worded for one producer is worded the
// same for the others.
#include <quillnote/properties.h>
#include <quillnote/results.h>

#include <cstdio>
#include <string>

namespace quillnote {
namespace {

struct Description {
  const char* name;
  const char* reason;
};

// One place that says each code in words, so a name and its reason cannot drift apart.
Description codeWords(CommonMessageProperties::ErrorCode code) {
  switch (code) {
    case CommonMessageProperties::NoError:
      return {"NoError", "the value is acceptable"};
    case CommonMessageProperties::EmptyValue:
      return {"EmptyValue", "the text is empty where a value is required"};
    case CommonMessageProperties::ValueTooLong:
      return {"ValueTooLong", "the text is longer than 255 bytes"};
    case CommonMessageProperties::InvalidCharacter:
      return {"InvalidCharacter",
              "the text contains a byte outside 0x21 to 0x7F (a space, a control byte or a "
              "non-ASCII byte)"};
    case CommonMessageProperties::InvalidPriority:
      return {"InvalidPriority", "the priority is not 0, 1 or 2"};
    case CommonMessageProperties::FieldMissing:
      return {"FieldMissing", "the field is missing"};
    case CommonMessageProperties::FieldRepeated:
      return {"FieldRepeated", "the field was given twice"};
    case CommonMessageProperties::NullIdentifier:
      return {"NullIdentifier", "the identifier is the null identifier, which names no message"};
    case CommonMessageProperties::ReplyMismatch:
      return {"ReplyMismatch", "the reply does not fit its request"};
    case CommonMessageProperties::InvalidUtf8:
      return {"InvalidUtf8", "the text is not valid UTF-8"};
  }
  return {"UnknownErrorCode", "unknown error code"};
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
      return "delete";
    default:
      return byte < 0x20 ? "control byte" : "non-ASCII byte";
  }
}

}  // namespace

const char* errorCodeName(CommonMessageProperties::ErrorCode code) { return codeWords(code).name; }

const char* errorCodeReason(CommonMessageProperties::ErrorCode code) {
  return codeWords(code).reason;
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

// What checkReply finds: how the field departs from what the request calls for.
void describeMismatch(const ValidationResult& result, std::string& sentence) {
  sentence += "the reply does not fit its request: ";
  const char* due = nullptr;  // for a text: what it should have been
  switch (result.field) {
    case RecordField::TargetTopic:
      due = "the request's reply topic";
      break;
    case RecordField::SessionId:
      due = "the request's session identifier";
      break;
    case RecordField::UserId:
      due = "the request's user";
      break;
    case RecordField::ReplyTopic:
      sentence += "a reply's reply topic is empty, this one is not";
      return;
    case RecordField::MessageId:
      sentence += "it has the request's own identifier";
      return;
    case RecordField::RelatedToMessage:
      sentence += "it is neither the request nor a placeholder of it";
      return;
    case RecordField::Priority:
      sentence += "it differs from the request's priority";
      return;
    case RecordField::DeliveryMode:
      sentence += "it differs from the request's delivery mode";
      return;
    case RecordField::MessageType:
    case RecordField::None:
      break;
  }
  if (due == nullptr) {
    sentence += "it differs from the request's";
    return;
  }
  char detail[112];
  std::snprintf(detail, sizeof detail, "the text departs from %s at offset %zu", due,
                result.offset);
  sentence += detail;
}

// Which reading refused a text's byte: the system's rules and the strict check, or the
// header-safe form, whose raw bytes lie in 0x21..0x7E and whose user is not yet UTF-8.
enum class Form { Plain, HeaderSafe };

// A text's InvalidCharacter: outside the system's range (validate), or, within it, refused by
// validateStrict (0x7F, and the controls of a user); in the header-safe form, a raw byte outside
// that form's range or an escape left unfinished.
void describeCharacter(const ValidationResult& result, Form form, std::string& sentence) {
  char detail[128];
  const unsigned byte = result.byte;
  if (byte == '%') {
    // Only the header-safe form refuses a '%' in a text: an escape it does not complete.
    std::snprintf(detail, sizeof detail,
                  "byte 0x25 ('%%') at offset %zu is not followed by two hexadecimal digits",
                  result.offset);
  } else if (form == Form::HeaderSafe) {
    std::snprintf(detail, sizeof detail, "byte 0x%02X (%s) at offset %zu is outside 0x21 to 0x7E",
                  byte, byteName(result.byte), result.offset);
  } else if (result.field == RecordField::UserId && byte >= 0x80 && byte <= 0x9f) {
    std::snprintf(detail, sizeof detail,
                  "character U+%04X (C1 control) at offset %zu is a control character, refused "
                  "for transports",
                  byte, result.offset);
  } else if (result.field == RecordField::UserId && (byte < 0x20 || byte == 0x7f)) {
    std::snprintf(detail, sizeof detail,
                  "byte 0x%02X (%s) at offset %zu is a control character, refused for transports",
                  byte, byteName(result.byte), result.offset);
  } else if (byte == 0x7f) {
    std::snprintf(detail, sizeof detail,
                  "byte 0x7F (delete) at offset %zu is refused for transports", result.offset);
  } else {
    std::snprintf(detail, sizeof detail, "byte 0x%02X (%s) at offset %zu is outside 0x21 to 0x7F",
                  byte, byteName(result.byte), result.offset);
  }
  sentence += detail;
}

std::string describeIn(const ValidationResult& result, Form form) {
  if (result.ok()) return "the record is valid";
  std::string sentence = fieldName(result.field);
  sentence += ": ";
  if (result.code == CommonMessageProperties::ReplyMismatch) {
    describeMismatch(result, sentence);
    return sentence;
  }
  const FieldKind kind = kindOf(result.field);
  if (kind != FieldKind::Text) {
    describeParsed(result, kind, sentence);
    return sentence;
  }
  char detail[96];
  if (result.code == CommonMessageProperties::InvalidCharacter) {
    describeCharacter(result, form, sentence);
  } else if (result.code == CommonMessageProperties::InvalidUtf8) {
    std::snprintf(detail, sizeof detail, "the text is not valid UTF-8 from offset %zu on",
                  result.offset);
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

}  // namespace

std::string describe(const ValidationResult& result) { return describeIn(result, Form::Plain); }

std::string describe(const ValidationResult& result, HeaderSafe) {
  return describeIn(result, Form::HeaderSafe);
}

}  // namespace quillnote

// Whole-record validation, the pointer-and-length validators and the identifier check.
#include <quillnote/validation.h>

#include <quillnote/message.h>

#include <cstddef>
#include <string>

#include "internal/byte_check.h"
#include "internal/identifier_text.h"
#include "internal/refusals.h"
#include "internal/text_rules.h"

namespace quillnote {
namespace {

// Writes into `result` where a failed text went wrong and says whether it did; a passing text
// leaves `result` as it is.
bool writeTextRefusal(RecordField field, CommonMessageProperties::ErrorCode code,
                      const std::string& text, ValidationResult& result) {
  // For a code that neither branch below handles, such as EmptyValue, the offset stays 0.
  if (code == CommonMessageProperties::NoError) return false;
  std::size_t offset = 0;
  if (code == CommonMessageProperties::ValueTooLong) {
    // The offset is one past the last byte, so it doubles as the length: a 256-byte text reports
    // 256.
    offset = text.size();
  } else if (code == CommonMessageProperties::InvalidCharacter) {
    // The code tells only that some byte is bad, so the text is scanned again for its position: "a
    // b" gives 1.
    offset = detail::firstDisallowedByte(reinterpret_cast<const unsigned char*>(text.data()),
                                         text.size());
  }
  result = detail::refusalInText(field, code, text.data(), text.size(), offset);
  return true;
}

}  // namespace

ValidationResult validate(const CommonMessageProperties& fields) noexcept {
  ValidationResult result = detail::kSuccess;
  // The || chain stops at the first refusal, so later fields are not even checked and cannot
  // overwrite `result`. Only the reply topic may be empty.
  if (writeTextRefusal(RecordField::MessageType,
                       CommonMessageProperties::validateType(fields.getMessageType()),
                       fields.getMessageType(), result) ||
      writeTextRefusal(RecordField::TargetTopic,
                       CommonMessageProperties::validateTopic(fields.getTargetTopic(), false),
                       fields.getTargetTopic(), result) ||
      writeTextRefusal(RecordField::ReplyTopic,
                       CommonMessageProperties::validateTopic(fields.getReplyTopic(), true),
                       fields.getReplyTopic(), result)) {
    return result;
  }
  const CommonMessageProperties::ErrorCode priority =
      CommonMessageProperties::validatePriority(fields.getPriority());
  // A number has no position to report, so this refusal carries just field and code.
  if (priority != CommonMessageProperties::NoError)
    return detail::refusal(RecordField::Priority, priority);
  return result;
}

// Only the record is judged; the payload plays no part in the result.
ValidationResult validate(const Quillnote& message) noexcept {
  return validate(message.getRecord());
}

}  // namespace quillnote

// Defined by qualified name outside the namespace, so a signature that differs from the header's
// fails to compile instead of adding an overload.
CommonMessageProperties::ErrorCode quillnote::validateType(const char* data,
                                                           std::size_t size) noexcept {
  return detail::typeRule(data, size);
}

// With size 0, `allowEmpty` decides between NoError and EmptyValue, even for a null `data`.
CommonMessageProperties::ErrorCode quillnote::validateTopic(const char* data, std::size_t size,
                                                            bool allowEmpty) noexcept {
  return detail::topicRule(data, size, allowEmpty);
}

CommonMessageProperties::ErrorCode quillnote::validateIdentifier(const char* data,
                                                                 std::size_t size) noexcept {
  // Only the code of the check's result is passed on. 35 characters give InvalidCharacter, 37 give
  // ValueTooLong.
  return detail::checkIdentifier(data, size).code;
}

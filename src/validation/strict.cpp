// The strict check for records that cross a boundary: validate(), then the rules that
// validation.h lists for validateStrict, in its order.
#include <quillnote/message.h>
#include <quillnote/validation.h>

#include <cstring>
#include <string>

#include "internal/access.h"
#include "internal/identifier_text.h"
#include "internal/refusals.h"
#include "internal/text_rules.h"
#include "internal/utf8.h"

namespace quillnote {
namespace {

// No 0x7F in a text that validate() has passed (so every other byte is in 0x21..0x7E already):
// writes the refusal into `result` and says whether it did, as the writers below do.
bool writeDeleteRefusal(RecordField field, const std::string& text, ValidationResult& result) {
  const std::size_t at = text.find('\x7f');
  if (at == std::string::npos) return false;
  result = detail::refusal(field, CommonMessageProperties::InvalidCharacter, at, 0x7f);
  return true;
}

// Canonical identifier text, and not the null identifier's.
bool writeIdentifierRefusal(RecordField field, const UUId& id, ValidationResult& result) {
  const std::string& text = id.getValue();
  if (text.size() == detail::kNullIdentifierLength &&
      std::memcmp(text.data(), detail::kNullIdentifierText, text.size()) == 0) {
    result = detail::refusal(field, CommonMessageProperties::NullIdentifier);
    return true;
  }
  const detail::IdentifierCheck check = detail::checkIdentifier(text.data(), text.size());
  if (check.code == CommonMessageProperties::NoError) return false;
  result = detail::refusalInText(field, check.code, text.data(), text.size(), check.offset);
  return true;
}

// At most 255 bytes of UTF-8 without a control character. ASCII, nearly every user, takes one
// comparison per byte.
bool writeUserRefusal(const std::string& user, ValidationResult& result) {
  if (user.size() > detail::kMaxTextLength) {
    result =
        detail::refusal(RecordField::UserId, CommonMessageProperties::ValueTooLong, user.size());
    return true;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(user.data());
  const std::size_t size = user.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char byte = data[i];
    if (byte >= 0x20 && byte < 0x7f) {
      ++i;
      continue;
    }
    if (byte < 0x80) {  // C0 or delete
      result =
          detail::refusal(RecordField::UserId, CommonMessageProperties::InvalidCharacter, i, byte);
      return true;
    }
    std::uint32_t codePoint;
    const std::size_t length = detail::decodeUtf8(data + i, size - i, codePoint);
    if (length == 0) {
      result = detail::refusal(RecordField::UserId, CommonMessageProperties::InvalidUtf8, i, byte);
      return true;
    }
    if (codePoint <= 0x9f) {  // C1: U+0080..U+009F
      result = detail::refusal(RecordField::UserId, CommonMessageProperties::InvalidCharacter, i,
                               static_cast<unsigned char>(codePoint));
      return true;
    }
    i += length;
  }
  return false;
}

}  // namespace

ValidationResult validateStrict(const CommonMessageProperties& record) noexcept {
  ValidationResult result = validate(record);
  if (!result.ok()) return result;
  const boost::shared_ptr<Quillnote>& related = detail::Access::related(record);
  if (writeDeleteRefusal(RecordField::MessageType, record.getMessageType(), result) ||
      writeDeleteRefusal(RecordField::TargetTopic, record.getTargetTopic(), result) ||
      writeDeleteRefusal(RecordField::ReplyTopic, record.getReplyTopic(), result) ||
      writeIdentifierRefusal(RecordField::MessageId, record.getMessageId(), result) ||
      writeIdentifierRefusal(RecordField::SessionId, record.getSessionId(), result) ||
      (related && writeIdentifierRefusal(RecordField::RelatedToMessage,
                                         related->getRecord().getMessageId(), result)) ||
      writeUserRefusal(record.getUserId(), result)) {
    return result;
  }
  return detail::kSuccess;
}

ValidationResult validateStrict(const Quillnote& message) noexcept {
  return validateStrict(message.getRecord());
}

}  // namespace quillnote

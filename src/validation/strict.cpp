// The strict check for records that cross a boundary: validate(), then the rules that
// validation.h lists for validateStrict, in its order.
#include <quillnote/message.h>
#include <quillnote/validation.h>

#include <cstring>
#include <string>

#include "internal/access.h"
#include "internal/identifier_text.h"
#include "internal/refusals.h"
#include "internal/scan.h"
#include "internal/text_rules.h"
#include "internal/utf8.h"

namespace quillnote {
namespace {

// The bytes a type or a topic may hold here: validate()'s 0x21..0x7F less the delete.
using StrictBytes = detail::scan::ByteClass<0x21, 0x7e>;

// No 0x7F in a text that validate() has passed: every byte is in 0x21..0x7F already, so the
// first outside 0x21..0x7E is a delete. Writes the refusal into `result` and says whether it
// did, as the writers below do.
bool writeDeleteRefusal(RecordField field, const std::string& text, ValidationResult& result) {
  const std::size_t at = detail::scan::firstOutside<StrictBytes>(
      reinterpret_cast<const unsigned char*>(text.data()), text.size());
  if (at == text.size()) return false;
  result = detail::refusal(field, CommonMessageProperties::InvalidCharacter, at, 0x7f);
  return true;
}

// Whether validate() and the delete rule both pass, with one scan of each text: the common
// case, which then runs neither.
bool passesTextRules(const CommonMessageProperties& record) {
  const std::string& type = record.getMessageType();
  const std::string& target = record.getTargetTopic();
  const std::string& reply = record.getReplyTopic();
  const auto passes = [](const std::string& text) {
    return text.size() <= detail::kMaxTextLength &&
           detail::scan::allIn<StrictBytes>(reinterpret_cast<const unsigned char*>(text.data()),
                                            text.size());
  };
  return !type.empty() && !target.empty() && passes(type) && passes(target) && passes(reply) &&
         CommonMessageProperties::validatePriority(record.getPriority()) ==
             CommonMessageProperties::NoError;
}

// Canonical identifier text, and neither the null identifier's nor a reserved one's. The
// common case, a canonical text, is told by one check.
bool writeIdentifierRefusal(RecordField field, const UUId& id, ValidationResult& result) {
  const std::string& text = id.getValue();
  if (detail::isCanonical(text.data(), text.size())) {
    if (!detail::isReservedIdentifier(text.data(), text.size())) return false;
    result = detail::refusal(field, CommonMessageProperties::NullIdentifier);
    return true;
  }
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

// At most 255 bytes of UTF-8 without a control character.
bool writeUserRefusal(const std::string& user, ValidationResult& result) {
  if (user.size() > detail::kMaxTextLength) {
    result =
        detail::refusal(RecordField::UserId, CommonMessageProperties::ValueTooLong, user.size());
    return true;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(user.data());
  const std::size_t size = user.size();
  // Printable ASCII, nearly every user, by the block; the rest from its first other byte on.
  for (std::size_t i = detail::scan::firstOutside<detail::scan::ByteClass<0x20, 0x7e>>(data, size);
       i < size;) {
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
  ValidationResult result = detail::kSuccess;
  if (!passesTextRules(record)) {
    // Something fails: validate() and the delete rule, in their order, say what.
    result = validate(record);
    if (!result.ok()) return result;
    if (writeDeleteRefusal(RecordField::MessageType, record.getMessageType(), result) ||
        writeDeleteRefusal(RecordField::TargetTopic, record.getTargetTopic(), result) ||
        writeDeleteRefusal(RecordField::ReplyTopic, record.getReplyTopic(), result))
      return result;
  }
  const boost::shared_ptr<Quillnote>& related = detail::Access::related(record);
  if (writeIdentifierRefusal(RecordField::MessageId, record.getMessageId(), result) ||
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

// Every field by name: the keys a transport carries fields under, the walk that gives every
// field out as text, and setting a field from the text that arrived.
#include <quillnote/fields.h>

#include <quillnote/message.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "fields/header_text.h"
#include "internal/access.h"
#include "internal/decimal.h"
#include "internal/identifier_text.h"
#include "internal/refusals.h"
#include "internal/sentinels.h"

namespace quillnote {
namespace {

struct Key {
  RecordField field;
  const char* text;
  std::size_t size;
};

template <std::size_t N>
constexpr Key key(RecordField field, const char (&text)[N]) {
  return {field, text, N - 1};
}

// In the printers' order; the only table of the keys, so fieldKey and fieldFromKey agree.
constexpr Key kKeys[] = {
    key(RecordField::MessageId, "messageId"),
    key(RecordField::MessageType, "messageType"),
    key(RecordField::Priority, "priority"),
    key(RecordField::ReplyTopic, "replyTopic"),
    key(RecordField::TargetTopic, "targetTopic"),
    key(RecordField::RelatedToMessage, "relatedToMessage"),
    key(RecordField::SessionId, "sessionId"),
    key(RecordField::UserId, "userId"),
    key(RecordField::DeliveryMode, "deliveryMode"),
};

// An optional '-' and decimal digits into a number within [lowest, highest]. The bytes are
// judged first, so the first stray byte is reported wherever it is; then the magnitude grows
// digit by digit and stops as soon as it passes the limit, so leading zeros never overflow and
// no text is too long to read.
ValidationResult parseNumber(RecordField field, const char* data, std::size_t size,
                             std::int64_t lowest, std::int64_t highest, std::int64_t& value) {
  const bool negative = size > 0 && data[0] == '-';
  const std::size_t start = negative ? 1 : 0;
  for (std::size_t i = start; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte < '0' || byte > '9')
      return detail::refusal(field, CommonMessageProperties::InvalidCharacter, i, byte);
  }
  if (start == size) return detail::refusal(field, CommonMessageProperties::EmptyValue);
  const std::uint64_t limit =
      negative ? 0u - static_cast<std::uint64_t>(lowest) : static_cast<std::uint64_t>(highest);
  std::uint64_t magnitude = 0;
  for (std::size_t i = start; i < size; ++i) {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(data[i] - '0');
    if (magnitude > limit)
      return detail::refusal(field, CommonMessageProperties::ValueTooLong, size);
  }
  value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return detail::kSuccess;
}

ValidationResult checkedIdentifier(RecordField field, const char* data, std::size_t size) {
  const detail::IdentifierCheck check = detail::checkIdentifier(data, size);
  if (check.code == CommonMessageProperties::NoError) return detail::kSuccess;
  return detail::refusalInText(field, check.code, data, size, check.offset);
}

// assign() keeps the text as it was when it cannot allocate, and reuses the text's storage when
// it is large enough.
void storeText(std::string& member, const char* data, std::size_t size) {
  member.assign(data, size);
}

}  // namespace

const char* fieldKey(RecordField field) noexcept {
  for (const Key& key : kKeys) {
    if (key.field == field) return key.text;
  }
  return "";
}

RecordField fieldFromKey(const char* data, std::size_t size) noexcept {
  for (const Key& key : kKeys) {
    if (key.size == size && std::memcmp(key.text, data, size) == 0) return key.field;
  }
  return RecordField::None;
}

void detail::visitFields(const CommonMessageProperties& record, FieldVisit visit, void* context) {
  char digits[kDecimalRoom];
  char* const end = digits + sizeof digits;
  const char* first;
  const auto text = [&](RecordField field, const std::string& value) {
    visit(context, field, value.data(), value.size());
  };
  text(RecordField::MessageId, record.getMessageId().getValue());
  text(RecordField::MessageType, record.getMessageType());
  first = writeDecimal(record.getPriority(), end);
  visit(context, RecordField::Priority, first, static_cast<std::size_t>(end - first));
  text(RecordField::ReplyTopic, record.getReplyTopic());
  text(RecordField::TargetTopic, record.getTargetTopic());
  const boost::shared_ptr<Quillnote>& related = Access::related(record);
  if (related && related->getMessageId().getValue().empty()) {
    // The empty text would read back as no link: this one is refused when it is read.
    visit(context, RecordField::RelatedToMessage, detail::kEmptyIdentifierMark,
          detail::kEmptyIdentifierMarkSize);
  } else if (related) {
    text(RecordField::RelatedToMessage, related->getMessageId().getValue());
  } else {
    visit(context, RecordField::RelatedToMessage, end, 0);
  }
  text(RecordField::SessionId, record.getSessionId().getValue());
  text(RecordField::UserId, record.getUserId());
  first = writeDecimal(record.getDeliveryMode(), end);
  visit(context, RecordField::DeliveryMode, first, static_cast<std::size_t>(end - first));
}

ValidationResult setField(CommonMessageProperties& record, RecordField field, const char* data,
                          std::size_t size) {
  if (size == 0) data = "";  // a null pointer with no bytes is the empty text
  if (size > detail::longestText() && field >= RecordField::MessageType &&
      field <= RecordField::DeliveryMode)
    return detail::refusal(field, CommonMessageProperties::ValueTooLong, size);
  switch (field) {
    case RecordField::MessageType:
      storeText(detail::Access::messageType(record), data, size);
      return detail::kSuccess;
    case RecordField::TargetTopic:
      storeText(detail::Access::targetTopic(record), data, size);
      return detail::kSuccess;
    case RecordField::ReplyTopic:
      storeText(detail::Access::replyTopic(record), data, size);
      return detail::kSuccess;
    case RecordField::UserId:
      storeText(detail::Access::userId(record), data, size);
      return detail::kSuccess;
    case RecordField::Priority: {
      std::int64_t value = 0;
      const ValidationResult result =
          parseNumber(field, data, size, std::numeric_limits<int>::min(),
                      std::numeric_limits<int>::max(), value);
      if (result.ok()) record.setPriority(static_cast<int>(value));
      return result;
    }
    case RecordField::DeliveryMode: {
      std::int64_t value = 0;
      const ValidationResult result =
          parseNumber(field, data, size, std::numeric_limits<std::int32_t>::min(),
                      std::numeric_limits<std::int32_t>::max(), value);
      if (result.ok())
        record.setDeliveryMode(static_cast<CommonMessageProperties::DeliveryMode>(value));
      return result;
    }
    case RecordField::MessageId:
    case RecordField::SessionId: {
      const ValidationResult result = checkedIdentifier(field, data, size);
      if (!result.ok()) return result;
      UUId id(std::string(data, size));
      if (field == RecordField::MessageId) {
        record.setMessageId(std::move(id));
      } else {
        record.setSessionId(std::move(id));
      }
      return result;
    }
    case RecordField::RelatedToMessage: {
      if (size == 0) {
        record.setRelatedToMessage(boost::shared_ptr<Quillnote>());
        return detail::kSuccess;
      }
      const ValidationResult result = checkedIdentifier(field, data, size);
      if (result.ok())
        record.setRelatedToMessage(detail::makePlaceholder(UUId(std::string(data, size))));
      return result;
    }
    case RecordField::None:
      break;
  }
  return detail::refusal(field, CommonMessageProperties::InvalidCharacter);
}

}  // namespace quillnote

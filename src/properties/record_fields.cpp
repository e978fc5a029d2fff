// Every field by name: the keys a transport carries fields under, and setting a field from the
// text that arrived.
#include <quillnote/helpers.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "../messages/placeholder.h"
#include "identifier_check.h"

namespace quillnote {
namespace {

struct Key {
  RecordField field;
  const char* text;
  std::size_t size;
};

// In the printers' order; the only table of the keys, so fieldKey and fieldFromKey agree.
#define QUILLNOTE_KEY(field, text) {RecordField::field, text, sizeof text - 1}
constexpr Key kKeys[] = {
    QUILLNOTE_KEY(MessageId, "messageId"),
    QUILLNOTE_KEY(MessageType, "messageType"),
    QUILLNOTE_KEY(Priority, "priority"),
    QUILLNOTE_KEY(ReplyTopic, "replyTopic"),
    QUILLNOTE_KEY(TargetTopic, "targetTopic"),
    QUILLNOTE_KEY(RelatedToMessage, "relatedToMessage"),
    QUILLNOTE_KEY(SessionId, "sessionId"),
    QUILLNOTE_KEY(UserId, "userId"),
    QUILLNOTE_KEY(DeliveryMode, "deliveryMode"),
};
#undef QUILLNOTE_KEY

ValidationResult success() { return {RecordField::None, CommonMessageProperties::NoError, 0, 0}; }

ValidationResult failure(RecordField field, CommonMessageProperties::ErrorCode code,
                         std::size_t offset = 0, unsigned char byte = 0) {
  return {field, code, offset, byte};
}

// An optional '-' and decimal digits into a number within [lowest, highest]. The bytes are
// judged first, so the first stray byte is reported wherever it is; then the magnitude grows
// digit by digit and stops as soon as it passes the limit, so leading zeros never overflow and
// no text is too long to read.
ValidationResult parseNumber(RecordField field, const char* data, std::size_t size,
                             std::int64_t lowest, std::int64_t highest, std::int64_t& value) {
  const bool negative = size > 0 && data[0] == '-';
  const std::size_t start = negative ? 1 : 0;
  for (std::size_t i = start; i < size; ++i) {
    const unsigned char byte = static_cast<unsigned char>(data[i]);
    if (byte < '0' || byte > '9')
      return failure(field, CommonMessageProperties::InvalidCharacter, i, byte);
  }
  if (start == size) return failure(field, CommonMessageProperties::EmptyValue);
  const std::uint64_t limit = negative ? 0u - static_cast<std::uint64_t>(lowest)
                                       : static_cast<std::uint64_t>(highest);
  std::uint64_t magnitude = 0;
  for (std::size_t i = start; i < size; ++i) {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(data[i] - '0');
    if (magnitude > limit) return failure(field, CommonMessageProperties::ValueTooLong, size);
  }
  value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return success();
}

ValidationResult checkedIdentifier(RecordField field, const char* data, std::size_t size) {
  const detail::IdentifierCheck check = detail::checkIdentifier(data, size);
  if (check.code == CommonMessageProperties::NoError) return success();
  unsigned char byte = 0;
  if (check.code == CommonMessageProperties::InvalidCharacter && check.offset < size)
    byte = static_cast<unsigned char>(data[check.offset]);
  return failure(field, check.code, check.offset, byte);
}

// The record's own text, written in place. The getter's reference is to a member of `record`,
// which is not const, so writing through it is sound; assign() keeps the text as it was when it
// cannot allocate, and reuses the text's storage when it is large enough.
void storeText(const std::string& member, const char* data, std::size_t size) {
  const_cast<std::string&>(member).assign(data, size);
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

ValidationResult setField(CommonMessageProperties& record, RecordField field, const char* data,
                          std::size_t size) {
  if (size == 0) data = "";  // a null pointer with no bytes is the empty text
  switch (field) {
    case RecordField::MessageType:
      storeText(record.getMessageType(), data, size);
      return success();
    case RecordField::TargetTopic:
      storeText(record.getTargetTopic(), data, size);
      return success();
    case RecordField::ReplyTopic:
      storeText(record.getReplyTopic(), data, size);
      return success();
    case RecordField::UserId:
      storeText(record.getUserId(), data, size);
      return success();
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
        return success();
      }
      const ValidationResult result = checkedIdentifier(field, data, size);
      if (result.ok()) record.setRelatedToMessage(detail::makePlaceholder(UUId(std::string(data, size))));
      return result;
    }
    case RecordField::None:
      break;
  }
  return failure(field, CommonMessageProperties::InvalidCharacter);
}

}  // namespace quillnote

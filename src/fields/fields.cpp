// Every field by name: the keys a transport carries fields under, the walk that gives every
// field out as text, and setting a field from the text that arrived.
#include <quillnote/fields.h>

#include <quillnote/message.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "fields/field_texts.h"
#include "fields/header_text.h"
#include "internal/access.h"
#include "internal/decimal.h"
#include "internal/identifier_text.h"
#include "internal/refusals.h"
#include "internal/sentinels.h"

namespace quillnote {
namespace {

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
  for (const detail::FieldEntry& entry : detail::kFieldTable) {
    if (entry.field == field) return entry.key;
  }
  return "";
}

RecordField fieldFromKey(const char* data, std::size_t size) noexcept {
  for (const detail::FieldEntry& entry : detail::kFieldTable) {
    if (entry.keySize == size && std::memcmp(entry.key, data, size) == 0) return entry.field;
  }
  return RecordField::None;
}

namespace {

template <std::size_t... I>
void fillFields(const CommonMessageProperties& record, detail::FieldTexts& texts,
                std::index_sequence<I...>) {
  char* digits = texts.digits + sizeof texts.digits;  // the numbers are written backwards
  (detail::fillField<I>(record, texts.fields[I], digits), ...);
  texts.count = sizeof...(I);
}

}  // namespace

void detail::fieldTexts(const CommonMessageProperties& record, FieldTexts& texts) noexcept {
  fillFields(record, texts, std::make_index_sequence<kFieldCount>());
}

void detail::visitFields(const CommonMessageProperties& record, FieldVisit visit, void* context) {
  FieldTexts texts;
  fieldTexts(record, texts);
  auto call = [visit, context](RecordField field, const char* data, std::size_t size) {
    visit(context, field, data, size);
  };
  visitTexts(texts, call);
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

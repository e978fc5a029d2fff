// The nine fields of a record, in the one order every walk gives them out (the field walk in
// both forms, the printers): for each, its number, the key it is known by on a wire and the
// kind of value it holds. The only list of the fields: fieldKey and fieldFromKey read their keys
// here, the walks their order and kinds.
//
//   for (const detail::FieldEntry& entry : detail::kFieldTable)
//     if (entry.kind == detail::FieldKind::Number) ...;
//
// A constant table (no constructor runs at load time), and the reading of a text or number field
// by its entry. Internal to the message library.
#ifndef QUILLNOTE_INTERNAL_FIELD_TABLE_H
#define QUILLNOTE_INTERNAL_FIELD_TABLE_H

#include <quillnote/properties.h>
#include <quillnote/validation.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillnote {
namespace detail {

enum class FieldKind : unsigned char {
  Identifier,  // an identifier's text: always given out
  Text,        // a text, given out as it is; the header-safe form leaves an empty one out
  Number,      // a number, given out in decimal
  Link,        // the related message, given out as its identifier's text, or absent
};

struct FieldEntry {
  RecordField field;
  const char* key;  // static, null-terminated
  std::size_t keySize;
  FieldKind kind;
};

template <std::size_t N>
constexpr FieldEntry fieldEntry(RecordField field, const char (&key)[N], FieldKind kind) {
  return {field, key, N - 1, kind};
}

constexpr std::size_t kFieldCount = 9;

// In the printers' order.
constexpr FieldEntry kFieldTable[kFieldCount] = {
    fieldEntry(RecordField::MessageId, "messageId", FieldKind::Identifier),
    fieldEntry(RecordField::MessageType, "messageType", FieldKind::Text),
    fieldEntry(RecordField::Priority, "priority", FieldKind::Number),
    fieldEntry(RecordField::ReplyTopic, "replyTopic", FieldKind::Text),
    fieldEntry(RecordField::TargetTopic, "targetTopic", FieldKind::Text),
    fieldEntry(RecordField::RelatedToMessage, "relatedToMessage", FieldKind::Link),
    fieldEntry(RecordField::SessionId, "sessionId", FieldKind::Identifier),
    fieldEntry(RecordField::UserId, "userId", FieldKind::Text),
    fieldEntry(RecordField::DeliveryMode, "deliveryMode", FieldKind::Number),
};

// The text of a text or identifier field; the field is a constant wherever this is inlined.
inline const std::string& textOf(const CommonMessageProperties& record, RecordField field) {
  switch (field) {
    case RecordField::MessageId:
      return record.getMessageId().getValue();
    case RecordField::SessionId:
      return record.getSessionId().getValue();
    case RecordField::MessageType:
      return record.getMessageType();
    case RecordField::ReplyTopic:
      return record.getReplyTopic();
    case RecordField::TargetTopic:
      return record.getTargetTopic();
    default:
      return record.getUserId();
  }
}

inline std::int64_t numberOf(const CommonMessageProperties& record, RecordField field) {
  return field == RecordField::Priority ? record.getPriority() : record.getDeliveryMode();
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_FIELD_TABLE_H

// This header defines `CommonMessageProperties`, the property record of a message, with its
// enumerations and the validators of its values.
//
//   CommonMessageProperties record("target://orders", "order.created", "event://orders.replies");
//   if (CommonMessageProperties::validateTopic(record.getTargetTopic(), false) ==
//   CommonMessageProperties::NoError) ...
//
// A record is a value: it owns its texts and identifiers and is copied at every hand-over. It
// shares only the related message, through boost::shared_ptr. Nothing is checked on the way in:
// any text and any priority is stored as given; the validators are there for callers to use.
//
// Threads: distinct records may be used on different threads at once; one record is not
// synchronised (reading it on several threads at once is fine, writing it is not). The
// validators are pure and may run anywhere at any time.
//
// Failure: only allocation fails. std::bad_alloc propagates; a record being built is destroyed
// and the source of a copy is left unchanged.
#ifndef QUILLNOTE_PROPERTIES_H
#define QUILLNOTE_PROPERTIES_H

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <utility>

#include <quillnote/export.h>
#include <quillnote/uuid.h>

class Quillnote;

// The addressing and bookkeeping attributes of one message.
class QUILLNOTE_EXPORT CommonMessageProperties {
 public:
  // How a message is to be delivered. Stored in 32 bits; the library itself only stores the
  // default, DefaultDelivery (0).
  enum DeliveryMode : std::int32_t { DefaultDelivery = 0 };

  // Result of the validators; the numbers are fixed and part of the system's interface. No
  // validator returns 1.
  enum ErrorCode : std::int32_t {
    NoError = 0,           // the value is acceptable
    EmptyValue = 2,        // the text is empty where a value is required
    ValueTooLong = 3,      // the text is longer than 255 bytes
    InvalidCharacter = 4,  // the text holds a byte outside 0x21 to 0x7F
    InvalidPriority = 5    // the priority is not 0, 1 or 2
  };

  // Each constructor generates a new messageId and a new sessionId (two distinct identifiers),
  // sets priority 1, delivery mode DefaultDelivery and no related message, and stores the given
  // texts unchecked; the texts not given are empty. The first argument is always the target
  // topic, the second the message type. Failure: std::bad_alloc, and no record is made.
  CommonMessageProperties();
  CommonMessageProperties(const std::string& targetTopic, const std::string& messageType);
  CommonMessageProperties(const std::string& targetTopic, const std::string& messageType,
                          const std::string& replyTopic);
  CommonMessageProperties(const std::string& targetTopic, const std::string& messageType,
                          const std::string& replyTopic, const std::string& userId);

  // Member-wise copy: both identifiers, the texts, the numbers and one more reference to the
  // related message. Assignment releases the reference the target held. On std::bad_alloc a
  // copy is not made and the source is unchanged.
  CommonMessageProperties(const CommonMessageProperties& other) = default;
  CommonMessageProperties& operator=(const CommonMessageProperties& other) = default;

  // Member-wise move: never fails; the source keeps valid but unspecified texts and identifiers.
  CommonMessageProperties(CommonMessageProperties&& other) = default;
  CommonMessageProperties& operator=(CommonMessageProperties&& other) = default;

  // Releases the related-message reference and the texts and identifiers.
  virtual ~CommonMessageProperties();

  // Field access. Texts and identifiers are returned as references into the record, valid
  // until it is changed or destroyed. Setters store their argument unchecked.
  const UUId& getMessageId() const { return messageId; }
  const std::string& getMessageType() const { return messageType; }
  int getPriority() const { return priority; }
  const std::string& getReplyTopic() const { return replyTopic; }
  const std::string& getTargetTopic() const { return targetTopic; }
  boost::shared_ptr<Quillnote> getRelatedToMessage() const { return relatedToMessage; }
  const UUId& getSessionId() const { return sessionId; }
  const std::string& getUserId() const { return userId; }
  DeliveryMode getDeliveryMode() const { return deliveryMode; }

  void setMessageId(const UUId& value) { messageId = value; }
  void setMessageId(UUId&& value) { messageId = std::move(value); }
  void setMessageType(const std::string& value) { messageType = value; }
  void setPriority(int value) { priority = value; }
  void setReplyTopic(const std::string& value) { replyTopic = value; }
  void setTargetTopic(const std::string& value) { targetTopic = value; }
  // Takes one more reference to the message and releases the one held before.
  void setRelatedToMessage(boost::shared_ptr<Quillnote> value) { relatedToMessage.swap(value); }
  void setSessionId(const UUId& value) { sessionId = value; }
  void setUserId(const std::string& value) { userId = value; }
  void setDeliveryMode(DeliveryMode value) { deliveryMode = value; }

  // Field-by-field equality, identifiers included; the related message is compared by identity
  // of the object pointed to.
  bool operator==(const CommonMessageProperties& other) const {
    return messageId == other.messageId && messageType == other.messageType &&
           priority == other.priority && replyTopic == other.replyTopic &&
           targetTopic == other.targetTopic && relatedToMessage == other.relatedToMessage &&
           sessionId == other.sessionId && userId == other.userId &&
           deliveryMode == other.deliveryMode;
  }
  bool operator!=(const CommonMessageProperties& other) const { return !(*this == other); }

  // The system's rules for a message type: not empty, at most 255 bytes, every byte in 0x21 to
  // 0x7F; tested in that order, the first failing test decides. Pure: no allocation, no state;
  // safe on any thread and for any bytes and length.
  static ErrorCode validateType(const std::string& type);

  // The rules for a topic: empty is EmptyValue unless allowEmpty; longer than 255 bytes is
  // ValueTooLong whatever allowEmpty says; then every byte must lie in 0x21 to 0x7F. The form
  // beyond its bytes (a scheme, say) is not checked. Pure, as validateType.
  static ErrorCode validateTopic(const std::string& topic, bool allowEmpty);

  // NoError for 0, 1 and 2; InvalidPriority for every other value. Pure.
  static ErrorCode validatePriority(int priority);

 private:
  friend class Quillnote;

  // The copy that clone() makes: every field of other except the message identifier, which is
  // taken from messageId, so the old identifier is never copied only to be replaced.
  CommonMessageProperties(const CommonMessageProperties& other, UUId&& newMessageId)
      : messageId(std::move(newMessageId)),
        messageType(other.messageType),
        priority(other.priority),
        replyTopic(other.replyTopic),
        targetTopic(other.targetTopic),
        relatedToMessage(other.relatedToMessage),
        sessionId(other.sessionId),
        userId(other.userId),
        deliveryMode(other.deliveryMode) {}

  UUId messageId;
  std::string messageType;
  int priority;
  std::string replyTopic;
  std::string targetTopic;
  boost::shared_ptr<Quillnote> relatedToMessage;
  UUId sessionId;
  std::string userId;
  DeliveryMode deliveryMode;
};

namespace quillnote {

// The enumerator's name ("NoError", "EmptyValue", ...), for logs; "UnknownErrorCode" for a
// number that is none of them. Static text: never null, never freed, safe on any thread.
QUILLNOTE_EXPORT const char* errorCodeName(CommonMessageProperties::ErrorCode code);

// A short reason in words for a person ("the text is longer than 255 bytes", ...), static text
// as errorCodeName.
QUILLNOTE_EXPORT const char* errorCodeReason(CommonMessageProperties::ErrorCode code);

}  // namespace quillnote

#endif  // QUILLNOTE_PROPERTIES_H

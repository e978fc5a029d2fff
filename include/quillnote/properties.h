/// @file
/// Defines `CommonMessageProperties`, the property record of a message, with its enumerations
/// and the validators of its values, and the helpers that name validation results.
///
/// @code
/// CommonMessageProperties record("target://orders", "order.created", "event://orders.replies");
/// if (CommonMessageProperties::validateTopic(record.getTargetTopic(), false) ==
///     CommonMessageProperties::NoError) { ... }
/// @endcode
///
/// A record is a value: it owns its texts and identifiers and is copied at every hand-over. It
/// shares only the related message, through boost::shared_ptr. Nothing is checked on the way in:
/// any text and any priority is stored as given; the validators are there for callers to use.
/// CommonMessageProperties' description gives the record's ownership, thread and failure rules.
#ifndef QUILLNOTE_PROPERTIES_H
#define QUILLNOTE_PROPERTIES_H

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <utility>

#include <quillnote/export.h>
#include <quillnote/uuid.h>

class Quillnote;

namespace quillnote {
/// Selects the record constructor that copies a record under a newly generated message
/// identifier: `CommonMessageProperties resent(record, quillnote::NewIdentifier());`.
struct NewIdentifier {};
/// @cond
namespace detail {
struct Access;  // the message library's own access to its classes' members
}  // namespace detail
/// @endcond
}  // namespace quillnote

/// The addressing and bookkeeping attributes of one message: its identifier, type, priority,
/// reply and target topics, related message, session, user and delivery mode.
///
/// Ownership: owns its texts and its two identifiers by value; holds one reference to the
/// related message, if any, taken when the pointer is stored or copied and released when the
/// record is destroyed or the field overwritten. Getters return texts and identifiers as
/// references into the record, valid until it is changed or destroyed; setters store their
/// argument unchecked.
///
/// Threads: distinct records may be used on different threads at once, and const members may
/// run on one record from several threads at once (a record being copied is read); setters and
/// assignment must not run while another thread uses the same record. The validators are pure
/// (no allocation, no state, any bytes and length) and may run anywhere at any time.
///
/// Failure: only allocation fails: constructors, copies and the setters that copy a text or an
/// identifier may throw std::bad_alloc, and the record or source concerned is then as it was (a
/// half-built record is destroyed, no copy is made). Everything else (getters, moves, the other
/// setters, comparison, the validators, the destructor) never fails and allocates nothing.
class QUILLNOTE_EXPORT CommonMessageProperties {
 public:
  /// How a message is to be delivered. Stored in 32 bits; the library itself only stores the
  /// default, DefaultDelivery (0), and gives no other value a meaning.
  enum DeliveryMode : std::int32_t {
    DefaultDelivery = 0  ///< the system's default delivery; what every constructor stores
  };

  /// Result of the validators; the numbers are fixed and part of the system's interface. No
  /// validator returns 1. quillnote::errorCodeName and quillnote::errorCodeReason put a result
  /// into words.
  ///
  /// FieldMissing and FieldRepeated are the library's own, for a whole record read from a
  /// transport (quillnote::RecordReader): no validator ever returns them, and the five values
  /// before them keep their numbers and meaning.
  enum ErrorCode : std::int32_t {
    NoError = 0,           ///< the value is acceptable
    EmptyValue = 2,        ///< the text is empty where a value is required
    ValueTooLong = 3,      ///< the text is longer than 255 bytes
    InvalidCharacter = 4,  ///< the text holds a byte outside 0x21 to 0x7F
    InvalidPriority = 5,   ///< the priority is not 0, 1 or 2
    FieldMissing = 6,      ///< a field a record needs never came
    FieldRepeated = 7,     ///< a field came more than once
    // The codes below come only from the checks beyond the system's rules
    // (quillnote::validateStrict, quillnote::checkReply); no validator returns them.
    NullIdentifier = 8,  ///< an identifier is the null identifier text, which names no message
    ReplyMismatch = 9,   ///< a reply's field does not fit its request
    InvalidUtf8 = 10     ///< the text is not valid UTF-8
  };

  /// A record with every text empty.
  ///
  /// Every constructor generates a new messageId and a new sessionId (two distinct
  /// identifiers), sets priority 1, delivery mode DefaultDelivery and no related message, and
  /// stores the given texts unchecked; the texts not given are empty.
  CommonMessageProperties();
  /// A record addressed to `targetTopic` with type `messageType`; reply topic and user empty.
  /// Copies both texts; otherwise as the default constructor (fresh identifiers, priority 1).
  CommonMessageProperties(const std::string& targetTopic, const std::string& messageType);
  /// As the two-text constructor, and stores `replyTopic`; the user is empty.
  CommonMessageProperties(const std::string& targetTopic, const std::string& messageType,
                          const std::string& replyTopic);
  /// As the three-text constructor, and stores `userId`.
  CommonMessageProperties(const std::string& targetTopic, const std::string& messageType,
                          const std::string& replyTopic, const std::string& userId);

  /// A record from values that arrived from elsewhere, such as a message read off a wire:
  /// nothing is generated and nothing checked. Priority 1, no related message and delivery
  /// mode DefaultDelivery, as with the other constructors.
  ///
  /// The one constructor that takes its texts by value: a receiver holds each text in a
  /// std::string of its own, which it passes with std::move, so that every text and identifier
  /// is moved into the record and none is copied (a const reference would force one copy of
  /// each). Named arguments are copied once, into the parameter, as before. Never fails once
  /// its arguments are made: moving strings does not allocate.
  ///
  /// Inline, so that the compiler can move each argument straight into its member. (The
  /// parameters are named with a trailing underscore only to keep them apart from the members.)
  CommonMessageProperties(UUId messageId_, UUId sessionId_, std::string targetTopic_,
                          std::string messageType_, std::string replyTopic_ = std::string(),
                          std::string userId_ = std::string())
      : messageId(std::move(messageId_)),
        messageType(std::move(messageType_)),
        replyTopic(std::move(replyTopic_)),
        targetTopic(std::move(targetTopic_)),
        sessionId(std::move(sessionId_)),
        userId(std::move(userId_)) {}

  /// A new message of an existing session: generates the message identifier only and copies
  /// `sessionId`; the texts are copied, the rest as with the other constructors (priority 1, no
  /// related message, DefaultDelivery). For a reply or any further message of a conversation,
  /// without a session identifier generated only to be overwritten.
  CommonMessageProperties(const UUId& sessionId, const std::string& targetTopic,
                          const std::string& messageType, const std::string& replyTopic,
                          const std::string& userId);

  /// A copy of `other` with a newly generated message identifier: the session, texts, numbers
  /// and related message (one more reference) are copied, the old identifier is not. What
  /// clone() gives a message's record.
  CommonMessageProperties(const CommonMessageProperties& other, quillnote::NewIdentifier);

  /// Member-wise copy: both identifiers, the texts, the numbers and one more reference to the
  /// related message; the copy compares equal to `other`.
  CommonMessageProperties(const CommonMessageProperties& other) = default;
  /// Member-wise copy assignment; releases the related-message reference this record held and
  /// takes one to `other`'s. Unlike the rest, only the basic guarantee: std::bad_alloc part-way
  /// leaves this record valid but with some fields copied and some not; `other` is unchanged.
  CommonMessageProperties& operator=(const CommonMessageProperties& other) = default;

  /// Member-wise move: `other` keeps valid but unspecified texts and identifiers and its
  /// related-message reference moves here.
  CommonMessageProperties(CommonMessageProperties&& other) = default;
  /// Member-wise move assignment; releases the reference this record held.
  CommonMessageProperties& operator=(CommonMessageProperties&& other) = default;

  /// Releases the related-message reference (destroying that message if it was the last owner)
  /// and the texts and identifiers. Virtual so a derived record may be destroyed through a
  /// pointer to this class. Never fails. The chain behind the related message is released by
  /// the release walk: a few stack frames whatever its length, even when memory runs out; a
  /// shared related message costs one reference count decrement.
  virtual ~CommonMessageProperties();

  // Field access.

  /// The message identifier, the basis of message equality.
  const UUId& getMessageId() const { return messageId; }
  /// The name of the message's type.
  const std::string& getMessageType() const { return messageType; }
  /// The priority level as stored (0, 1 and 2 are the valid ones; see validatePriority).
  int getPriority() const { return priority; }
  /// The topic replies are to be addressed to.
  const std::string& getReplyTopic() const { return replyTopic; }
  /// The topic the message is addressed to.
  const std::string& getTargetTopic() const { return targetTopic; }
  /// A new reference to the related message (one more owner while it is held); empty if none.
  boost::shared_ptr<Quillnote> getRelatedToMessage() const { return relatedToMessage; }
  /// The session the message belongs to.
  const UUId& getSessionId() const { return sessionId; }
  /// The user associated with the message.
  const std::string& getUserId() const { return userId; }
  /// The delivery mode as stored.
  DeliveryMode getDeliveryMode() const { return deliveryMode; }

  /// Copies `value` into the message identifier.
  void setMessageId(const UUId& value) { messageId = value; }
  /// Moves `value` into the message identifier.
  void setMessageId(UUId&& value) { messageId = std::move(value); }
  /// Copies `value` into the message type.
  void setMessageType(const std::string& value) { messageType = value; }
  /// Stores `value` as the priority, valid or not.
  void setPriority(int value) { priority = value; }
  /// Copies `value` into the reply topic.
  void setReplyTopic(const std::string& value) { replyTopic = value; }
  /// Copies `value` into the target topic.
  void setTargetTopic(const std::string& value) { targetTopic = value; }
  /// Takes one more reference to the message and releases the one held before (destroying
  /// that message if this was its last owner); an empty pointer clears the link.
  void setRelatedToMessage(boost::shared_ptr<Quillnote> value) { relatedToMessage.swap(value); }
  /// Copies `value` into the session identifier.
  void setSessionId(const UUId& value) { sessionId = value; }
  /// Moves `value` into the session identifier.
  void setSessionId(UUId&& value) { sessionId = std::move(value); }
  /// Copies `value` into the user identifier.
  void setUserId(const std::string& value) { userId = value; }
  /// Stores `value` as the delivery mode.
  void setDeliveryMode(DeliveryMode value) { deliveryMode = value; }

  /// Field-by-field equality, identifiers included; the related message is compared by
  /// identity of the object pointed to.
  bool operator==(const CommonMessageProperties& other) const {
    return messageId == other.messageId && messageType == other.messageType &&
           priority == other.priority && replyTopic == other.replyTopic &&
           targetTopic == other.targetTopic && relatedToMessage == other.relatedToMessage &&
           sessionId == other.sessionId && userId == other.userId &&
           deliveryMode == other.deliveryMode;
  }
  /// The negation of operator==.
  bool operator!=(const CommonMessageProperties& other) const { return !(*this == other); }

  /// The system's rules for a message type: not empty (EmptyValue), at most 255 bytes
  /// (ValueTooLong), every byte in 0x21 to 0x7F (InvalidCharacter); tested in that order, the
  /// first failing test decides.
  static ErrorCode validateType(const std::string& type);

  /// The rules for a topic: empty is EmptyValue unless `allowEmpty`; longer than 255 bytes is
  /// ValueTooLong whatever `allowEmpty` says; then every byte must lie in 0x21 to 0x7F. The form
  /// beyond its bytes (a scheme, say) is not checked.
  static ErrorCode validateTopic(const std::string& topic, bool allowEmpty);

  /// NoError for 0, 1 and 2; InvalidPriority for every other value.
  static ErrorCode validatePriority(int priority);

 private:
  friend struct quillnote::detail::Access;

  // The constructor the four constructors of texts end in: the pair's two identifiers come from
  // one clock reading, and only a parameter can hold the pair while the members are built, so
  // each identifier is moved into its member and each text copied once (DESIGN.md, The record,
  // in the documentation package). Hidden from the binary interface.
  QUILLNOTE_INTERNAL CommonMessageProperties(quillnote::IdentifierPair&& ids,
                                             const std::string& targetTopic_,
                                             const std::string& messageType_,
                                             const std::string& replyTopic_,
                                             const std::string& userId_);

  UUId messageId;
  std::string messageType;
  int priority = 1;
  std::string replyTopic;
  std::string targetTopic;
  boost::shared_ptr<Quillnote> relatedToMessage;
  UUId sessionId;
  std::string userId;
  DeliveryMode deliveryMode = DefaultDelivery;
};

/// Quillnote's own helpers, beyond the classes the messaging system names.
namespace quillnote {

/// The enumerator's name ("NoError", "EmptyValue", ...), for logs; "UnknownErrorCode" for a
/// number that is none of them. Static text: never null, never to be freed. Pure, as the
/// validators.
QUILLNOTE_EXPORT const char* errorCodeName(CommonMessageProperties::ErrorCode code);

/// A short reason in words for a person ("the text is longer than 255 bytes", ...); "unknown
/// error code" for a number that is none of them. Static text, as errorCodeName.
QUILLNOTE_EXPORT const char* errorCodeReason(CommonMessageProperties::ErrorCode code);

}  // namespace quillnote

#endif  // QUILLNOTE_PROPERTIES_H

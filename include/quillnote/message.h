/// @file
/// Defines `Quillnote`, the message: a property record fixed at construction and a shared
/// payload.
///
/// @code
/// Quillnote message(CommonMessageProperties("target://orders", "order.created"), payload);
/// boost::shared_ptr<Quillnote> copy = message.clone();  // same contents, a new identifier
/// boost::shared_ptr<Quillnote> sent = quillnote::makeMessage("target://orders", "order.created",
///                                                            payload);  // built in place
/// @endcode
///
/// Quillnote's description gives the identity, ownership, thread and failure rules; makeMessage
/// follows them too.
#ifndef QUILLNOTE_MESSAGE_H
#define QUILLNOTE_MESSAGE_H

#include <boost/shared_ptr.hpp>
#include <string>
#include <utility>

#include <quillnote/export.h>
#include <quillnote/properties.h>
#include <quillnote/uuid.h>

class ISerializable;

namespace quillnote {
/// Selects the constructors of Quillnote that build the record's fields where the message keeps
/// them, from the texts (and, on the receive side, the identifiers) the record's constructors
/// take: `Quillnote message(quillnote::InPlace(), target, type, reply, user, payload);`.
struct InPlace {};
}  // namespace quillnote

/// A message of the system: a property record, fixed when the message is made, and a payload.
///
/// Identity: a message is its record's messageId. Two messages compare equal exactly when their
/// identifiers are equal, whatever else they carry, so messages built from one record (or from
/// copies of it) are equal, and a clone never equals its source.
///
/// Ownership: owns its record (and through it one reference to the related message, if any) and
/// holds one reference to its payload, which it never copies, inspects or calls. Shared through
/// boost::shared_ptr<Quillnote>; neither copyable nor assignable (clone() duplicates one), so
/// its contents cannot change behind its owners' backs. The references the accessors return
/// stay valid while the message lives and never change.
///
/// Threads: no member takes a lock. Any number of messages may be made at once, and any number
/// of threads may read one message at once (every const member, getRelatedToMessage and
/// getDeliveryMode, clone and the in-place copy constructor); setPayload must not run at the
/// same time as any other use of the same message, reads included. Reference counts are atomic,
/// so payloads and related messages may be shared by messages used on different threads.
///
/// Failure: only allocation fails, in the members that build (the constructors, clone,
/// getProperties). std::bad_alloc propagates, no message is left behind, the arguments passed by
/// value (the payload reference among them) are released and a message that is read or cloned
/// is unchanged. Every other member never fails and allocates nothing.
class QUILLNOTE_EXPORT Quillnote {
 public:
  /// Makes a message that keeps `properties`, identifiers included, and has no payload.
  ///
  /// The record is taken by value: pass a temporary, or std::move, and it is moved, not copied.
  /// Fails only while the argument itself is copied, before the message exists.
  explicit Quillnote(CommonMessageProperties properties);

  /// As the one-argument constructor, and the message becomes one more owner of the payload
  /// object (an empty pointer means no payload). Fails only where the one-argument one does.
  Quillnote(CommonMessageProperties properties, boost::shared_ptr<ISerializable> payload);

  /// The message the two-argument constructor makes from
  /// `CommonMessageProperties(targetTopic, messageType, replyTopic, userId)` and `payload`, with
  /// the record built where the message keeps it: no record is moved or destroyed on the way.
  /// Generates two identifiers from one clock reading and stores the texts unchecked, as that
  /// record constructor does. For the send side, where messages are built at full rate.
  Quillnote(quillnote::InPlace, const std::string& targetTopic, const std::string& messageType,
            const std::string& replyTopic, const std::string& userId,
            boost::shared_ptr<ISerializable> payload);

  /// As above with an empty user.
  Quillnote(quillnote::InPlace tag, const std::string& targetTopic, const std::string& messageType,
            const std::string& replyTopic, boost::shared_ptr<ISerializable> payload)
      : Quillnote(tag, targetTopic, messageType, replyTopic, std::string(), std::move(payload)) {}

  /// As above with an empty reply topic and user.
  Quillnote(quillnote::InPlace tag, const std::string& targetTopic, const std::string& messageType,
            boost::shared_ptr<ISerializable> payload)
      : Quillnote(tag, targetTopic, messageType, std::string(), std::string(), std::move(payload)) {
  }

  /// The message built from values that arrived from elsewhere, as the two-argument constructor
  /// makes it from `CommonMessageProperties(messageId, sessionId, targetTopic, messageType,
  /// replyTopic, userId)` and `payload`, with the record built where the message keeps it.
  /// Nothing is generated or checked. Each argument is this constructor's own, so pass texts
  /// and identifiers a receiver holds with std::move and none is copied. Fails only while the
  /// arguments themselves are copied; once they are made, nothing fails.
  Quillnote(quillnote::InPlace, UUId messageId, UUId sessionId, std::string targetTopic,
            std::string messageType, std::string replyTopic, std::string userId,
            boost::shared_ptr<ISerializable> payload);

  /// A new message with everything of `source` but its identifier, which is newly generated:
  /// the record's copy (CommonMessageProperties(record, quillnote::NewIdentifier())) built where
  /// this message keeps it, and the same payload object (one more reference). A Quillnote
  /// whatever the dynamic type of `source`; what clone() makes, for callers that place the
  /// message themselves (boost::allocate_shared, say).
  Quillnote(quillnote::InPlace, const Quillnote& source);

  /// Not copyable: a message is shared through boost::shared_ptr, or duplicated with clone().
  Quillnote(const Quillnote&) = delete;
  /// Not assignable: a message's record never changes after construction.
  Quillnote& operator=(const Quillnote&) = delete;

  /// Releases the payload reference first, then the record (and its related-message
  /// reference); either object is destroyed only if this message was its last owner. Virtual,
  /// so a derived message may be destroyed through a pointer to Quillnote. Never fails.
  ///
  /// The related messages behind it go through the release walk the record's destructor
  /// starts: a chain of any length needs a few stack frames, not one per link, even when memory
  /// runs out, and a message that lives on, however the chain reached it, keeps its related
  /// message unchanged.
  virtual ~Quillnote();

  // Accessors: what the record holds, read in place.

  /// The message identifier, the message's identity (see operator==).
  const UUId& getMessageId() const;
  /// The name of the message's type.
  const std::string& getMessageType() const;
  /// The priority level as stored; validity is not implied (see validatePriority).
  int getPriority() const;
  /// The topic replies are to be addressed to.
  const std::string& getReplyTopic() const;
  /// The topic the message is addressed to.
  const std::string& getTargetTopic() const;
  /// The session the message belongs to.
  const UUId& getSessionId() const;
  /// The user associated with the message.
  const std::string& getUserId() const;

  /// A new reference to the related message (one more owner while it is held); empty if none.
  /// Non-const as the system's other components call it; reads only.
  boost::shared_ptr<Quillnote> getRelatedToMessage();
  /// The same for a const message.
  boost::shared_ptr<Quillnote> getRelatedToMessage() const;

  /// The delivery mode as stored. Non-const as the system's other components call it; reads
  /// only.
  CommonMessageProperties::DeliveryMode getDeliveryMode();
  /// The same for a const message.
  CommonMessageProperties::DeliveryMode getDeliveryMode() const;

  /// A complete copy of the record, identifiers included; changing it leaves the message alone.
  /// The copy shares the related message (one more reference).
  CommonMessageProperties getProperties() const;

  /// The record itself, read in place: no copy and no reference count changes. Valid while
  /// the message lives; the record never changes.
  const CommonMessageProperties& getRecord() const { return properties_; }

  /// The payload pointer (one more owner while it is held); empty if there is none.
  boost::shared_ptr<ISerializable> getPayload() const { return payload_; }

  /// Stores `payload` in place of the current one.
  ///
  /// The new reference is taken before the old one is released, so storing the pointer already
  /// held changes nothing; an empty pointer clears the payload. The old object is destroyed only
  /// if this was its last owner.
  void setPayload(boost::shared_ptr<ISerializable> payload);

  /// Identity comparison: true exactly when both messageIds are equal, whatever else the
  /// messages carry.
  bool operator==(const Quillnote& other) const;
  /// The negation of operator==.
  bool operator!=(const Quillnote& other) const;

  /// A new message with a freshly generated messageId and everything else of this one.
  ///
  /// The same session, texts, numbers and related message, and the same payload object
  /// (shared, never copied). Always of type Quillnote, whatever the dynamic type of this
  /// message. The result is never empty and is its sole owner (use count 1).
  boost::shared_ptr<Quillnote> clone() const;

 protected:
  /// A record with every text empty and no payload; its one generated identifier is both the
  /// message identifier and the session identifier. For derived messages that fill in their
  /// record afterwards.
  Quillnote();

  /// Replaces the whole record, for a derived class's constructor; the record is moved in and
  /// the old one (with its related-message reference) released.
  ///
  /// Calling it after construction would break the promise that a message's record never
  /// changes, so derived classes call it only while they are being constructed.
  void replaceProperties(CommonMessageProperties properties);

 private:
  friend struct quillnote::detail::Access;

  CommonMessageProperties properties_;
  boost::shared_ptr<ISerializable> payload_;
};

namespace quillnote {

/// A shared message built as Quillnote(InPlace(), targetTopic, messageType, replyTopic, userId,
/// payload) builds it, in the one block that holds the message and its reference counts
/// (boost::make_shared): one allocation for both, and the record's fields built in it. The
/// result is never empty and is its sole owner. Fails as the constructors do.
QUILLNOTE_EXPORT boost::shared_ptr<Quillnote> makeMessage(const std::string& targetTopic,
                                                          const std::string& messageType,
                                                          const std::string& replyTopic,
                                                          const std::string& userId,
                                                          boost::shared_ptr<ISerializable> payload);

/// As above with an empty user.
inline boost::shared_ptr<Quillnote> makeMessage(const std::string& targetTopic,
                                                const std::string& messageType,
                                                const std::string& replyTopic,
                                                boost::shared_ptr<ISerializable> payload) {
  return makeMessage(targetTopic, messageType, replyTopic, std::string(), std::move(payload));
}

/// As above with an empty reply topic and user.
inline boost::shared_ptr<Quillnote> makeMessage(const std::string& targetTopic,
                                                const std::string& messageType,
                                                boost::shared_ptr<ISerializable> payload) {
  return makeMessage(targetTopic, messageType, std::string(), std::string(), std::move(payload));
}

/// A shared message built as the receive side's in-place constructor builds it, in one block
/// with its reference counts. Fails only while the arguments are copied or the block is
/// allocated.
QUILLNOTE_EXPORT boost::shared_ptr<Quillnote> makeMessage(
    UUId messageId, UUId sessionId, std::string targetTopic, std::string messageType,
    std::string replyTopic, std::string userId, boost::shared_ptr<ISerializable> payload);

/// The message's payload as a `T` (a new owner while the result is held), found with
/// dynamic_cast; empty when there is no payload or it is not a `T`. Header-only.
template <class T>
boost::shared_ptr<T> payloadAs(const Quillnote& message) {
  return boost::dynamic_pointer_cast<T>(message.getPayload());
}

}  // namespace quillnote

#endif  // QUILLNOTE_MESSAGE_H

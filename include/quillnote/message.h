// This header defines `Quillnote`, the message: a property record fixed at construction and a
// shared payload.
//
//   Quillnote message(CommonMessageProperties("target://orders", "order.created"), payload);
//   boost::shared_ptr<Quillnote> copy = message.clone();  // same contents, a new identifier
//
// Identity: a message is its record's messageId. Two messages compare equal exactly when their
// identifiers are equal, whatever else they carry, so messages built from one record (or from
// copies of it) are equal, and a clone never equals its source.
//
// Ownership: the message owns its record and holds one reference to its payload, which it never
// copies, inspects or calls. Messages are shared through boost::shared_ptr<Quillnote>, not
// copied: the class is neither copyable nor assignable, and clone() is how one is duplicated.
//
// Threads: no member takes a lock. Any number of threads may read one message at once (every
// const member, getRelatedToMessage and getDeliveryMode, clone); setPayload must not run at the
// same time as any other use of the same message. Reference counts are atomic, so payloads and
// related messages may be shared by messages used on different threads.
//
// Failure: only allocation fails. std::bad_alloc propagates, no message is left behind, the
// arguments passed by value are released and a message that is read or cloned is unchanged.
#ifndef QUILLNOTE_MESSAGE_H
#define QUILLNOTE_MESSAGE_H

#include <boost/shared_ptr.hpp>
#include <string>

#include <quillnote/export.h>
#include <quillnote/properties.h>
#include <quillnote/uuid.h>

class ISerializable;

// A message of the system.
class QUILLNOTE_EXPORT Quillnote {
 public:
  // Takes the record by value (pass a temporary, or std::move, and it is moved, not copied);
  // the message keeps it, identifiers included. The payload is empty. Failure: std::bad_alloc
  // only while the argument itself is copied, before the message exists.
  explicit Quillnote(CommonMessageProperties properties);

  // As above, and the message becomes one more owner of the payload object.
  Quillnote(CommonMessageProperties properties, boost::shared_ptr<ISerializable> payload);

  Quillnote(const Quillnote&) = delete;
  Quillnote& operator=(const Quillnote&) = delete;

  // Releases the payload reference first, then the record (and its related-message reference).
  virtual ~Quillnote();

  // Accessors. References stay valid while the message lives; they never change, since the
  // record is fixed after construction. None of them fails.
  const UUId& getMessageId() const;
  const std::string& getMessageType() const;
  int getPriority() const;
  const std::string& getReplyTopic() const;
  const std::string& getTargetTopic() const;
  const UUId& getSessionId() const;
  const std::string& getUserId() const;

  // A new reference to the related message (one more owner while it is held); empty if none.
  boost::shared_ptr<Quillnote> getRelatedToMessage();
  boost::shared_ptr<Quillnote> getRelatedToMessage() const;

  CommonMessageProperties::DeliveryMode getDeliveryMode();
  CommonMessageProperties::DeliveryMode getDeliveryMode() const;

  // A complete copy of the record, identifiers included; changing it leaves the message alone.
  // Failure: std::bad_alloc, and the message is unchanged.
  CommonMessageProperties getProperties() const;

  // The payload pointer (one more owner while it is held); empty if there is none.
  boost::shared_ptr<ISerializable> getPayload() const { return payload_; }

  // Stores payload in place of the current one. The new reference is taken before the old one
  // is released, so storing the pointer already held changes nothing; an empty pointer clears
  // the payload. The old object is destroyed only if this was its last owner. Never fails.
  // Threads: not at the same time as any other use of this message.
  void setPayload(boost::shared_ptr<ISerializable> payload);

  // Identity comparison: true exactly when both messageIds are equal.
  bool operator==(const Quillnote& other) const;
  bool operator!=(const Quillnote& other) const;

  // A new message with a freshly generated messageId and everything else of this one: the same
  // session, texts, numbers and related message, and the same payload object (shared, never
  // copied). Always of type Quillnote, whatever the dynamic type of this message. The result is
  // never empty and is its sole owner (use count 1). Threads: as any reader. Failure:
  // std::bad_alloc, with nothing built or leaked and this message unchanged.
  boost::shared_ptr<Quillnote> clone() const;

 protected:
  // A default record and no payload; the session identifier is then set to the message
  // identifier. For derived messages that fill in their record afterwards.
  Quillnote();

  // Replaces the whole record, for a derived class's constructor; the record is moved in.
  // Calling it after construction would break the promise that a message's record never
  // changes, so derived classes call it only while they are being constructed.
  void replaceProperties(CommonMessageProperties properties);

 private:
  CommonMessageProperties properties_;
  boost::shared_ptr<ISerializable> payload_;
};

#endif  // QUILLNOTE_MESSAGE_H

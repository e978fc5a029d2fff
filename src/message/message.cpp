#include <quillnote/message.h>

#include <boost/make_shared.hpp>
#include <cstddef>
#include <new>
#include <utility>

#include "internal/release.h"

Quillnote::Quillnote(CommonMessageProperties properties) : properties_(std::move(properties)) {}

Quillnote::Quillnote(CommonMessageProperties properties, boost::shared_ptr<ISerializable> payload)
    : properties_(std::move(properties)), payload_(std::move(payload)) {}

// The record's own constructor runs on the member: the texts are copied once, into the message.
// If it fails, the payload parameter still owns the reference and releases it.
Quillnote::Quillnote(quillnote::InPlace, const std::string& targetTopic,
                     const std::string& messageType, const std::string& replyTopic,
                     const std::string& userId, boost::shared_ptr<ISerializable> payload)
    : properties_(targetTopic, messageType, replyTopic, userId), payload_(std::move(payload)) {}

Quillnote::Quillnote(quillnote::InPlace, UUId messageId, UUId sessionId, std::string targetTopic,
                     std::string messageType, std::string replyTopic, std::string userId,
                     boost::shared_ptr<ISerializable> payload)
    : properties_(std::move(messageId), std::move(sessionId), std::move(targetTopic),
                  std::move(messageType), std::move(replyTopic), std::move(userId)),
      payload_(std::move(payload)) {}

// The payload is given up first, through the release walk (a payload may hold messages that
// hold payloads, each of which would otherwise end one level deeper), then the record, which
// releases the related message (see the record's destructor).
Quillnote::~Quillnote() { quillnote::detail::releaseMessage(this, payload_); }

// One identifier is generated and copied into the session, rather than a pair of which the
// second is overwritten.
Quillnote::Quillnote() : properties_(UUId(), UUId(std::string()), std::string(), std::string()) {
  properties_.setSessionId(properties_.getMessageId());
}

void Quillnote::replaceProperties(CommonMessageProperties properties) {
  properties_ = std::move(properties);
}

const UUId& Quillnote::getMessageId() const { return properties_.getMessageId(); }
const std::string& Quillnote::getMessageType() const { return properties_.getMessageType(); }
int Quillnote::getPriority() const { return properties_.getPriority(); }
const std::string& Quillnote::getReplyTopic() const { return properties_.getReplyTopic(); }
const std::string& Quillnote::getTargetTopic() const { return properties_.getTargetTopic(); }
const UUId& Quillnote::getSessionId() const { return properties_.getSessionId(); }
const std::string& Quillnote::getUserId() const { return properties_.getUserId(); }

boost::shared_ptr<Quillnote> Quillnote::getRelatedToMessage() {
  return properties_.getRelatedToMessage();
}
boost::shared_ptr<Quillnote> Quillnote::getRelatedToMessage() const {
  return properties_.getRelatedToMessage();
}

CommonMessageProperties::DeliveryMode Quillnote::getDeliveryMode() {
  return properties_.getDeliveryMode();
}
CommonMessageProperties::DeliveryMode Quillnote::getDeliveryMode() const {
  return properties_.getDeliveryMode();
}

CommonMessageProperties Quillnote::getProperties() const { return properties_; }

// Swapping takes the new reference before the old one is released (when the argument dies), so
// storing the pointer already held leaves its count where it was.
void Quillnote::setPayload(boost::shared_ptr<ISerializable> payload) { payload_.swap(payload); }

bool Quillnote::operator==(const Quillnote& other) const {
  return properties_.getMessageId() == other.properties_.getMessageId();
}

bool Quillnote::operator!=(const Quillnote& other) const { return !(*this == other); }

// The record's copy generates its new identifier in place of the source's and is built straight
// into the block that make_shared allocates for message and count together: no record is moved.
// If an allocation fails, the partly built copy is unwound and make_shared releases the block;
// the source is only read. Taking the payload reference cannot fail.
Quillnote::Quillnote(quillnote::InPlace, const Quillnote& source)
    : properties_(source.properties_, quillnote::NewIdentifier()), payload_(source.payload_) {}

boost::shared_ptr<Quillnote> Quillnote::clone() const {
  return boost::make_shared<Quillnote>(quillnote::InPlace(), *this);
}

boost::shared_ptr<Quillnote> quillnote::makeMessage(const std::string& targetTopic,
                                                    const std::string& messageType,
                                                    const std::string& replyTopic,
                                                    const std::string& userId,
                                                    boost::shared_ptr<ISerializable> payload) {
  return boost::make_shared<Quillnote>(InPlace(), targetTopic, messageType, replyTopic, userId,
                                       std::move(payload));
}

boost::shared_ptr<Quillnote> quillnote::makeMessage(UUId messageId, UUId sessionId,
                                                    std::string targetTopic,
                                                    std::string messageType, std::string replyTopic,
                                                    std::string userId,
                                                    boost::shared_ptr<ISerializable> payload) {
  return boost::make_shared<Quillnote>(
      InPlace(), std::move(messageId), std::move(sessionId), std::move(targetTopic),
      std::move(messageType), std::move(replyTopic), std::move(userId), std::move(payload));
}

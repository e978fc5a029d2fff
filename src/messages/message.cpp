#include <quillnote/message.h>

#include <boost/make_shared.hpp>
#include <utility>

Quillnote::Quillnote(CommonMessageProperties properties) : properties_(std::move(properties)) {}

Quillnote::Quillnote(CommonMessageProperties properties, boost::shared_ptr<ISerializable> payload)
    : properties_(std::move(properties)), payload_(std::move(payload)) {}

// The record's own constructor runs on the member: the texts are copied once, into the message.
// If it fails, the payload parameter still owns the reference and releases it.
Quillnote::Quillnote(quillnote::InPlace, const std::string& targetTopic,
                     const std::string& messageType, const std::string& replyTopic,
                     const std::string& userId, boost::shared_ptr<ISerializable> payload)
    : properties_(targetTopic, messageType, replyTopic, userId), payload_(std::move(payload)) {}

// The payload reference goes first, as before. A chain of related messages kept alive by its
// newest would be released by recursion, one destructor inside the other per link, and overflow
// the stack on long chains; so while this message holds the last reference to its related
// message, the link is taken out of that message before it is destroyed, and its own related
// message is handled in the next turn of the loop. The first message someone else also holds
// stops the walk, keeping its link, and is only released here.
Quillnote::~Quillnote() {
  payload_.reset();
  boost::shared_ptr<Quillnote> next;
  next.swap(properties_.relatedToMessage);
  while (next && next.use_count() == 1) {
    boost::shared_ptr<Quillnote> after;
    after.swap(next->properties_.relatedToMessage);
    next.swap(after);  // `after` now holds the unlinked message and destroys it below
  }
}

Quillnote::Quillnote() : properties_() { properties_.setSessionId(properties_.getMessageId()); }

void Quillnote::replaceProperties(CommonMessageProperties properties) {
  properties_ = std::move(properties);
}

const UUId& Quillnote::getMessageId() const { return properties_.messageId; }
const std::string& Quillnote::getMessageType() const { return properties_.messageType; }
int Quillnote::getPriority() const { return properties_.priority; }
const std::string& Quillnote::getReplyTopic() const { return properties_.replyTopic; }
const std::string& Quillnote::getTargetTopic() const { return properties_.targetTopic; }
const UUId& Quillnote::getSessionId() const { return properties_.sessionId; }
const std::string& Quillnote::getUserId() const { return properties_.userId; }

boost::shared_ptr<Quillnote> Quillnote::getRelatedToMessage() {
  return properties_.relatedToMessage;
}
boost::shared_ptr<Quillnote> Quillnote::getRelatedToMessage() const {
  return properties_.relatedToMessage;
}

CommonMessageProperties::DeliveryMode Quillnote::getDeliveryMode() {
  return properties_.deliveryMode;
}
CommonMessageProperties::DeliveryMode Quillnote::getDeliveryMode() const {
  return properties_.deliveryMode;
}

CommonMessageProperties Quillnote::getProperties() const { return properties_; }

// Swapping takes the new reference before the old one is released (when the argument dies), so
// storing the pointer already held leaves its count where it was.
void Quillnote::setPayload(boost::shared_ptr<ISerializable> payload) { payload_.swap(payload); }

bool Quillnote::operator==(const Quillnote& other) const {
  return properties_.messageId == other.properties_.messageId;
}

bool Quillnote::operator!=(const Quillnote& other) const { return !(*this == other); }

// The record copy generates its new identifier in place of the source's and is built straight
// into the block that make_shared allocates for message and count together: no record is moved.
// If an allocation fails, the partly built copy is unwound and make_shared releases the block;
// the source is only read. Taking the payload reference cannot fail.
Quillnote::Quillnote(CloneKey, const Quillnote& source)
    : properties_(source.properties_, CommonMessageProperties::FreshMessageId()),
      payload_(source.payload_) {}

boost::shared_ptr<Quillnote> Quillnote::clone() const {
  return boost::make_shared<Quillnote>(CloneKey(), *this);
}

boost::shared_ptr<Quillnote> quillnote::makeMessage(const std::string& targetTopic,
                                                    const std::string& messageType,
                                                    const std::string& replyTopic,
                                                    const std::string& userId,
                                                    boost::shared_ptr<ISerializable> payload) {
  return boost::make_shared<Quillnote>(InPlace(), targetTopic, messageType, replyTopic, userId,
                                       std::move(payload));
}

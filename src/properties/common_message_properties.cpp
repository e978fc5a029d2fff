#include <quillnote/properties.h>

#include <quillnote/message.h>

// The member initialisers follow the declaration order, so messageId is generated before
// sessionId and a half-built record is unwound in reverse if an allocation fails.
CommonMessageProperties::CommonMessageProperties()
    : messageId(),
      messageType(),
      priority(1),
      replyTopic(),
      targetTopic(),
      relatedToMessage(),
      sessionId(),
      userId(),
      deliveryMode(DefaultDelivery) {}

CommonMessageProperties::CommonMessageProperties(const std::string& targetTopic_,
                                                 const std::string& messageType_)
    : messageId(),
      messageType(messageType_),
      priority(1),
      replyTopic(),
      targetTopic(targetTopic_),
      relatedToMessage(),
      sessionId(),
      userId(),
      deliveryMode(DefaultDelivery) {}

CommonMessageProperties::CommonMessageProperties(const std::string& targetTopic_,
                                                 const std::string& messageType_,
                                                 const std::string& replyTopic_)
    : messageId(),
      messageType(messageType_),
      priority(1),
      replyTopic(replyTopic_),
      targetTopic(targetTopic_),
      relatedToMessage(),
      sessionId(),
      userId(),
      deliveryMode(DefaultDelivery) {}

CommonMessageProperties::CommonMessageProperties(const std::string& targetTopic_,
                                                 const std::string& messageType_,
                                                 const std::string& replyTopic_,
                                                 const std::string& userId_)
    : messageId(),
      messageType(messageType_),
      priority(1),
      replyTopic(replyTopic_),
      targetTopic(targetTopic_),
      relatedToMessage(),
      sessionId(),
      userId(userId_),
      deliveryMode(DefaultDelivery) {}

// Out of line so the vtable and type information live in the library, and so that the record's
// destructor can release a Quillnote, which the header only declares.
CommonMessageProperties::~CommonMessageProperties() = default;

#include <quillnote/properties.h>

#include <quillnote/message.h>

// Every constructor ends in the four-text one. Its member initialisers follow the declaration
// order, so messageId is generated before sessionId and a half-built record is unwound in
// reverse if an allocation fails. The empty texts passed for missing arguments allocate nothing.
CommonMessageProperties::CommonMessageProperties()
    : CommonMessageProperties(std::string(), std::string(), std::string(), std::string()) {}

CommonMessageProperties::CommonMessageProperties(const std::string& targetTopic_,
                                                 const std::string& messageType_)
    : CommonMessageProperties(targetTopic_, messageType_, std::string(), std::string()) {}

CommonMessageProperties::CommonMessageProperties(const std::string& targetTopic_,
                                                 const std::string& messageType_,
                                                 const std::string& replyTopic_)
    : CommonMessageProperties(targetTopic_, messageType_, replyTopic_, std::string()) {}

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

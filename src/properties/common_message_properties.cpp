#include <quillnote/properties.h>

#include <quillnote/message.h>

#include <utility>

// Every constructor ends in the private one that takes an IdentifierPair: the pair is generated
// first (one clock reading for both identifiers, the session's after the message's), then the
// member initialisers follow the declaration order and a half-built record is unwound in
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
    : CommonMessageProperties(quillnote::IdentifierPair(), targetTopic_, messageType_, replyTopic_,
                              userId_) {}

CommonMessageProperties::CommonMessageProperties(quillnote::IdentifierPair&& ids,
                                                 const std::string& targetTopic_,
                                                 const std::string& messageType_,
                                                 const std::string& replyTopic_,
                                                 const std::string& userId_)
    : messageId(std::move(ids.first)),
      messageType(messageType_),
      priority(1),
      replyTopic(replyTopic_),
      targetTopic(targetTopic_),
      relatedToMessage(),
      sessionId(std::move(ids.second)),
      userId(userId_),
      deliveryMode(DefaultDelivery) {}

// Every argument is the constructor's own copy, so each is moved into its member.
CommonMessageProperties::CommonMessageProperties(UUId messageId_, UUId sessionId_,
                                                 std::string targetTopic_,
                                                 std::string messageType_,
                                                 std::string replyTopic_, std::string userId_)
    : messageId(std::move(messageId_)),
      messageType(std::move(messageType_)),
      priority(1),
      replyTopic(std::move(replyTopic_)),
      targetTopic(std::move(targetTopic_)),
      relatedToMessage(),
      sessionId(std::move(sessionId_)),
      userId(std::move(userId_)),
      deliveryMode(DefaultDelivery) {}

// Out of line so the vtable and type information live in the library, and so that the record's
// destructor can release a Quillnote, which the header only declares.
CommonMessageProperties::~CommonMessageProperties() = default;

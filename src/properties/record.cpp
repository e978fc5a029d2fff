#include <quillnote/properties.h>

#include <quillnote/message.h>

#include <utility>

#include "internal/release.h"

// The priority and the delivery mode start at their defaults where the class declares them.
// The constructors of texts end in the private one that takes an IdentifierPair: the pair is
// generated first (one clock reading for both identifiers, the session's after the message's), then
// the member initialisers follow the declaration order and a half-built record is unwound in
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
      replyTopic(replyTopic_),
      targetTopic(targetTopic_),
      relatedToMessage(),
      sessionId(std::move(ids.second)),
      userId(userId_) {}

// The message identifier is generated first, as in every constructor, and unwound last if a
// copy fails.
CommonMessageProperties::CommonMessageProperties(const UUId& session, const std::string& target,
                                                 const std::string& type, const std::string& reply,
                                                 const std::string& user)
    : messageId(),
      messageType(type),
      replyTopic(reply),
      targetTopic(target),
      relatedToMessage(),
      sessionId(session),
      userId(user) {}

// Every field of other but the message identifier, which is generated in place: the old one is
// never copied only to be replaced, and the new one is never moved.
CommonMessageProperties::CommonMessageProperties(const CommonMessageProperties& other,
                                                 quillnote::NewIdentifier)
    : messageId(),
      messageType(other.messageType),
      priority(other.priority),
      replyTopic(other.replyTopic),
      targetTopic(other.targetTopic),
      relatedToMessage(other.relatedToMessage),
      sessionId(other.sessionId),
      userId(other.userId),
      deliveryMode(other.deliveryMode) {}

// Out of line so the vtable and type information live in the library. The related message is
// given up through the release walk, which keeps a chain of any length off the stack.
CommonMessageProperties::~CommonMessageProperties() {
  if (relatedToMessage) quillnote::detail::releaseLink(relatedToMessage);
}

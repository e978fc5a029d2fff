#include <quillnote/helpers.h>

namespace quillnote {

// The record is built with the same public calls a component would write by hand, so the reply
// costs what the hand-built record costs. The session identifier is assigned over the generated
// one of equal length, which reuses its storage.
CommonMessageProperties replyTo(const boost::shared_ptr<Quillnote>& request,
                                const std::string& messageType) {
  if (!request) return CommonMessageProperties(std::string(), messageType);
  CommonMessageProperties reply(request->getReplyTopic(), messageType);
  reply.setRelatedToMessage(request);
  reply.setSessionId(request->getSessionId());
  reply.setUserId(request->getUserId());
  reply.setPriority(request->getPriority());
  reply.setDeliveryMode(request->getDeliveryMode());
  return reply;
}

}  // namespace quillnote

#include <quillnote/helpers.h>

namespace quillnote {

// The record is built with the same public calls a component would write by hand, so the reply
// costs what the hand-built record costs. One named record on every path, so it is built in
// place of the result instead of being moved there. The target topic is copied into the empty
// text (one allocation, as the constructor's copy would be), and the session identifier over
// the generated one of equal length, which reuses its storage.
CommonMessageProperties replyTo(const boost::shared_ptr<Quillnote>& request,
                                const std::string& messageType) {
  CommonMessageProperties reply(std::string(), messageType);
  if (request) {
    reply.setTargetTopic(request->getReplyTopic());
    reply.setRelatedToMessage(request);
    reply.setSessionId(request->getSessionId());
    reply.setUserId(request->getUserId());
    reply.setPriority(request->getPriority());
    reply.setDeliveryMode(request->getDeliveryMode());
  }
  return reply;
}

}  // namespace quillnote

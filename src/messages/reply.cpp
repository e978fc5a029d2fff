#include <quillnote/helpers.h>

namespace quillnote {

// The record is built with the same public calls a component would write by hand, so the reply
// costs what the hand-built record costs. One named record on every path, so it is built in
// place of the result instead of being moved there; the target topic is copied straight in by
// the constructor (both arms of the choice are lvalues, so nothing is copied to make it). The
// session identifier goes over the generated one of equal length, which reuses its storage.
CommonMessageProperties replyTo(const boost::shared_ptr<Quillnote>& request,
                                const std::string& messageType) {
  const std::string noTopic;
  CommonMessageProperties reply(request ? request->getReplyTopic() : noTopic, messageType);
  if (request) {
    reply.setRelatedToMessage(request);
    reply.setSessionId(request->getSessionId());
    reply.setUserId(request->getUserId());
    reply.setPriority(request->getPriority());
    reply.setDeliveryMode(request->getDeliveryMode());
  }
  return reply;
}

}  // namespace quillnote

#include <quillnote/helpers.h>

#include <string>

namespace quillnote {

// One identifier is generated, the reply's own: the session is copied from the request into the
// record's constructor, never generated only to be overwritten. One named record on every path,
// so it is built in place of the result instead of being moved there. Each text is copied once,
// into the constructor's argument, and moved on into the record.
CommonMessageProperties replyTo(const boost::shared_ptr<Quillnote>& request,
                                const std::string& messageType) {
  if (!request) return CommonMessageProperties(std::string(), messageType);
  CommonMessageProperties reply(UUId(), request->getSessionId(), request->getReplyTopic(),
                                messageType, std::string(), request->getUserId());
  reply.setRelatedToMessage(request);
  reply.setPriority(request->getPriority());
  reply.setDeliveryMode(request->getDeliveryMode());
  return reply;
}

}  // namespace quillnote

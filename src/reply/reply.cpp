#include <quillnote/reply.h>

#include <string>

namespace quillnote {

// One identifier is generated, the reply's own: the record's constructor for a message of an
// existing session copies the request's session, never generating one only to overwrite it.
// The reply is built in place of the result, each text copied once, straight into the record.
CommonMessageProperties replyTo(const boost::shared_ptr<Quillnote>& request,
                                const std::string& messageType) {
  if (!request) return {std::string(), messageType};
  CommonMessageProperties reply(request->getSessionId(), request->getReplyTopic(), messageType,
                                std::string(), request->getUserId());
  reply.setRelatedToMessage(request);
  reply.setPriority(request->getPriority());
  reply.setDeliveryMode(request->getDeliveryMode());
  return reply;
}

}  // namespace quillnote

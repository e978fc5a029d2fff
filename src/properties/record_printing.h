// The one-line form shared by the printers of records and of messages. Internal to the message
// library: both classes read their fields through getters of the same names, so one template
// writes either and the two lines cannot drift apart.
#ifndef QUILLNOTE_PROPERTIES_RECORD_PRINTING_H
#define QUILLNOTE_PROPERTIES_RECORD_PRINTING_H

#include <quillnote/message.h>
#include <quillnote/properties.h>

#include <cstddef>
#include <ostream>
#include <string>

namespace quillnote {
namespace detail {

// Writes the bytes between quotes, escaping every byte outside 0x20..0x7E and the quote and
// backslash themselves.
void writeQuoted(std::ostream& out, const std::string& text);

// Writes a number in decimal, whatever the stream's flags and locale say.
void writeNumber(std::ostream& out, long value);

template <class Fields>
void writeFields(std::ostream& out, const Fields& fields) {
  out.write("messageId=", 10);
  writeQuoted(out, fields.getMessageId().getValue());
  out.write(", messageType=", 14);
  writeQuoted(out, fields.getMessageType());
  out.write(", priority=", 11);
  writeNumber(out, fields.getPriority());
  out.write(", replyTopic=", 13);
  writeQuoted(out, fields.getReplyTopic());
  out.write(", targetTopic=", 14);
  writeQuoted(out, fields.getTargetTopic());
  out.write(", relatedToMessage=", 19);
  const boost::shared_ptr<Quillnote> related = fields.getRelatedToMessage();
  if (related) {
    writeQuoted(out, related->getMessageId().getValue());
  } else {
    out.write("none", 4);
  }
  out.write(", sessionId=", 12);
  writeQuoted(out, fields.getSessionId().getValue());
  out.write(", userId=", 9);
  writeQuoted(out, fields.getUserId());
  out.write(", deliveryMode=", 15);
  writeNumber(out, fields.getDeliveryMode());
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_PROPERTIES_RECORD_PRINTING_H

#include <quillnote/printing.h>

#include <ostream>

#include "internal/access.h"
#include "internal/decimal.h"
#include "printing/line_writer.h"

namespace quillnote {
namespace detail {

// A text whose escapes might not fit the buffer goes out in pieces: first what is buffered, then
// as many bytes at a time as fit even if every one is escaped.
void LineWriter::quoted(const std::string& text) {
  constexpr std::size_t kPiece = (kCapacity - 2) / 4;
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size();
  label("\"");
  for (;;) {
    const std::size_t piece = size < kPiece ? size : kPiece;
    if (4 * piece + 1 > kCapacity - used_) finish();  // room for the piece and the closing quote
    used_ = static_cast<std::size_t>(escapeText(buffer_ + used_, data, piece) - buffer_);
    data += piece;
    size -= piece;
    if (size == 0) break;
  }
  label("\"");
}

void LineWriter::number(std::int64_t value) {
  char digits[kDecimalRoom];
  char* const end = digits + sizeof digits;
  const char* const begin = writeDecimal(value, end);
  raw(begin, static_cast<std::size_t>(end - begin));
}

void writeFields(LineWriter& line, const CommonMessageProperties& record) {
  line.label("messageId=");
  line.quoted(record.getMessageId().getValue());
  line.label(", messageType=");
  line.quoted(record.getMessageType());
  line.label(", priority=");
  line.number(record.getPriority());
  line.label(", replyTopic=");
  line.quoted(record.getReplyTopic());
  line.label(", targetTopic=");
  line.quoted(record.getTargetTopic());
  line.label(", relatedToMessage=");
  const boost::shared_ptr<Quillnote>& related = Access::related(record);
  if (related) {
    line.quoted(related->getMessageId().getValue());
  } else {
    line.label("none");
  }
  line.label(", sessionId=");
  line.quoted(record.getSessionId().getValue());
  line.label(", userId=");
  line.quoted(record.getUserId());
  line.label(", deliveryMode=");
  line.number(record.getDeliveryMode());
}

}  // namespace detail
}  // namespace quillnote

// The width is consumed as every standard inserter consumes it, so it cannot pad whatever is
// written next; a line is not padded to it.
std::ostream& operator<<(std::ostream& out, const CommonMessageProperties& record) {
  out.width(0);  // the record
  quillnote::detail::LineWriter line(out);
  line.label("CommonMessageProperties{");
  quillnote::detail::writeFields(line, record);
  line.label("}");
  line.finish();
  return out;
}

// The width is consumed, as by the record's printer.
std::ostream& operator<<(std::ostream& out, const Quillnote& message) {
  out.width(0);  // the message
  quillnote::detail::LineWriter line(out);
  line.label("Quillnote{");
  quillnote::detail::writeFields(line, message.getRecord());
  if (quillnote::detail::Access::hasPayload(message)) {
    line.label(", payload=present}");
  } else {
    line.label(", payload=absent}");
  }
  line.finish();
  return out;
}

#include <quillnote/printing.h>

#include <atomic>
#include <ostream>

#include "internal/access.h"
#include "internal/decimal.h"
#include "printing/line_writer.h"

namespace quillnote {
namespace detail {
namespace {

// The stream word (std::ios_base::iword) that holds a stream's form, taken from the standard
// library on the first use of readable: -1 until then. Constant-initialised, so the library
// keeps no static constructor; a race between two first uses wastes one index, never mixes
// them (the one stored first is used by all).
std::atomic<int> formIndex{-1};

int formIndexForSetting() {
  int index = formIndex.load(std::memory_order_acquire);
  if (index >= 0) return index;
  const int fresh = std::ios_base::xalloc();
  return formIndex.compare_exchange_strong(index, fresh, std::memory_order_acq_rel) ? fresh : index;
}

}  // namespace

TextForm textForm(std::ostream& out) {
  const int index = formIndex.load(std::memory_order_acquire);
  if (index < 0) return TextForm::Escaped;
  return out.iword(index) != 0 ? TextForm::Readable : TextForm::Escaped;
}

// A text whose escapes might not fit the buffer goes out in pieces: first what is buffered, then
// as many bytes at a time as fit even if every one is escaped.
void LineWriter::quoted(const std::string& text) {
  constexpr std::size_t kPiece = (kCapacity - 2) / 4;
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size();
  label("\"");
  for (;;) {
    std::size_t piece = size < kPiece ? size : kPiece;
    // A readable piece ends before a character, never in it: three continuation bytes back
    // at most, since no character has more.
    for (int back = 0;
         form_ == TextForm::Readable && piece < size && back < 3 && (data[piece] & 0xc0) == 0x80;
         ++back)
      --piece;
    if (4 * piece + 1 > kCapacity - used_) finish();  // room for the piece and the closing quote
    char* const end = form_ == TextForm::Escaped
                          ? escapeText<TextForm::Escaped>(buffer_ + used_, data, piece)
                          : escapeText<TextForm::Readable>(buffer_ + used_, data, piece);
    used_ = static_cast<std::size_t>(end - buffer_);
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
  quillnote::detail::LineWriter line(out, quillnote::detail::textForm(out));
  line.label("CommonMessageProperties{");
  quillnote::detail::writeFields(line, record);
  line.label("}");
  line.finish();
  return out;
}

// The width is consumed, as by the record's printer.
std::ostream& operator<<(std::ostream& out, const Quillnote& message) {
  out.width(0);  // the message
  quillnote::detail::LineWriter line(out, quillnote::detail::textForm(out));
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

std::ostream& quillnote::readable(std::ostream& out) {
  out.iword(detail::formIndexForSetting()) = 1;
  return out;
}

std::ostream& quillnote::escaped(std::ostream& out) {
  const int index = detail::formIndex.load(std::memory_order_acquire);
  if (index >= 0) out.iword(index) = 0;  // a stream never set is escaped already
  return out;
}

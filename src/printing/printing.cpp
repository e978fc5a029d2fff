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
// keeps no static constructor.
std::atomic<int> formIndex{-1};

int formIndexForSetting() {
  return sharedIndex(formIndex, [] { return std::ios_base::xalloc(); });
}

}  // namespace

TextForm textForm(std::ostream& out) {
  const int index = formIndex.load(std::memory_order_acquire);
  if (index < 0) return TextForm::Escaped;
  return out.iword(index) != 0 ? TextForm::Readable : TextForm::Escaped;
}

void LineWriter::longNumber(std::int64_t value) {
  char digits[kDecimalRoom];
  char* const end = digits + sizeof digits;
  const char* const begin = writeDecimal(value, end);
  raw(begin, static_cast<std::size_t>(end - begin));
}

// Each label carries the closing quote of the text before it and the opening quote of the text
// after it.
template <TextForm kForm>
void writeFields(LineWriter& line, const CommonMessageProperties& record) {
  line.label("messageId=\"");
  line.text<kForm>(record.getMessageId().getValue());
  line.label("\", messageType=\"");
  line.text<kForm>(record.getMessageType());
  line.label("\", priority=");
  line.number(record.getPriority());
  line.label(", replyTopic=\"");
  line.text<kForm>(record.getReplyTopic());
  line.label("\", targetTopic=\"");
  line.text<kForm>(record.getTargetTopic());
  const boost::shared_ptr<Quillnote>& related = Access::related(record);
  if (related) {
    line.label("\", relatedToMessage=\"");
    line.text<kForm>(related->getRecord().getMessageId().getValue());
    line.label("\", sessionId=\"");
  } else {
    line.label("\", relatedToMessage=none, sessionId=\"");
  }
  line.text<kForm>(record.getSessionId().getValue());
  line.label("\", userId=\"");
  line.text<kForm>(record.getUserId());
  line.label("\", deliveryMode=");
  line.number(record.getDeliveryMode());
}

// Both forms, each with its own escaper inlined; the form is read once per line.
void writeFields(LineWriter& line, const CommonMessageProperties& record, TextForm form) {
  if (form == TextForm::Escaped) {
    writeFields<TextForm::Escaped>(line, record);
  } else {
    writeFields<TextForm::Readable>(line, record);
  }
}

}  // namespace detail
}  // namespace quillnote

// The width is consumed as every standard inserter consumes it, so it cannot pad whatever is
// written next; a line is not padded to it.
std::ostream& operator<<(std::ostream& out, const CommonMessageProperties& record) {
  out.width(0);  // the record
  quillnote::detail::LineWriter line(out);
  line.label("CommonMessageProperties{");
  quillnote::detail::writeFields(line, record, quillnote::detail::textForm(out));
  line.label("}");
  line.finish();
  return out;
}

// The width is consumed, as by the record's printer.
std::ostream& operator<<(std::ostream& out, const Quillnote& message) {
  out.width(0);  // the message
  quillnote::detail::LineWriter line(out);
  line.label("Quillnote{");
  quillnote::detail::writeFields(line, message.getRecord(), quillnote::detail::textForm(out));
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

// The printers' line buffer (line_writer.h) when a piece does not fit in what is left of it: a
// label or a number written across the buffer's end (LineWriter::raw's slow loop), and a quoted
// text longer than a piece of the buffer (LineWriter::quoted). Each line is held against a plain
// reference that writes every byte straight into a std::string.
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/printing.h>
#include <quillnote/properties.h>
#include <quillnote/uuid.h>

#include <climits>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

// One byte as the printers write it inside quotes.
std::string escapedByte(unsigned char byte) {
  switch (byte) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    default:
      break;
  }
  if (byte >= 0x20 && byte <= 0x7e) {
    std::string plain(1, static_cast<char>(byte));
    return plain;
  }
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02x", byte);
  return escape;
}

std::string quotedReference(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) out += escapedByte(static_cast<unsigned char>(c));
  return out + "\"";
}

std::string fieldsReference(const CommonMessageProperties& r) {
  return "messageId=" + quotedReference(r.getMessageId().getValue()) +
         ", messageType=" + quotedReference(r.getMessageType()) +
         ", priority=" + std::to_string(r.getPriority()) +
         ", replyTopic=" + quotedReference(r.getReplyTopic()) +
         ", targetTopic=" + quotedReference(r.getTargetTopic()) +
         ", relatedToMessage=none, sessionId=" + quotedReference(r.getSessionId().getValue()) +
         ", userId=" + quotedReference(r.getUserId()) +
         ", deliveryMode=" + std::to_string(r.getDeliveryMode());
}

template <class Printed>
std::string printed(const Printed& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// The identifier's length moves every later piece one byte further along the line at a time,
// so each label and number meets the buffer's end at each of its bytes, at fill levels the
// escaped type before it leaves (plain, fully escaped, shorter and longer than one piece).
TEST(LineBuffer, PiecesAcrossTheBufferEndAsThePlainReference) {
  const std::string types[] = {"",
                               std::string(1, '\x01'),
                               std::string(127, '\x7f'),
                               std::string(128, '"'),
                               std::string(300, '\n') + "tail",
                               std::string(700, 'y'),
                               std::string(129, '\xc3') + std::string(200, 't')};
  int lines = 0;
  for (const std::string& type : types) {
    for (std::size_t length = 0; length <= 1100; ++length) {
      std::string id(length, 'i');
      if (length % 7 == 3) id[length / 2] = '\\';
      CommonMessageProperties record(UUId(id), UUId(std::string(length % 40, 's')), "t", type, "r",
                                     "user");
      record.setPriority(length % 2 == 0 ? INT_MIN : INT_MAX);
      const std::string fields = fieldsReference(record);
      const std::string recordLine = printed(record);
      const Quillnote message(record);
      const std::string messageLine = printed(message);
      if (recordLine != "CommonMessageProperties{" + fields + "}" ||
          messageLine != "Quillnote{" + fields + ", payload=absent}") {
        ADD_FAILURE() << "identifier of " << length << " bytes, type of " << type.size()
                      << " bytes:\n"
                      << recordLine << "\n"
                      << messageLine;
        if (++lines == 5) return;
      }
    }
  }
}

}  // namespace

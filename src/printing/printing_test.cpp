// Printing of records and messages: escaping, against a plain escaper at every position, and the
// line's fields.
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/printing.h>
#include <quillnote/properties.h>
#include <quillnote/uuid.h>

#include <boost/make_shared.hpp>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "printing/line_writer.h"
#include "test_support.h"

namespace {

using quillnote_test::validRecord;

std::string printed(const CommonMessageProperties& record) {
  std::ostringstream out;
  out << record;
  return out.str();
}

// Decodes what writeQuoted wrote, for the round-trip check below.
std::string unescape(const std::string& quoted) {
  std::string text;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      text += quoted[i];
      continue;
    }
    const char kind = quoted[++i];
    if (kind == 'n') {
      text += '\n';
    } else if (kind == 'r') {
      text += '\r';
    } else if (kind == 't') {
      text += '\t';
    } else if (kind == 'x') {
      text += static_cast<char>(std::stoi(quoted.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      text += kind;
    }
  }
  return text;
}

// The printer's escaping written the plain way, one byte at a time.
std::string referenceEscaped(const unsigned char* data, std::size_t size) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char byte = data[i];
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte > 0x7e) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0f];
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

// Every byte value in a text comes out escaped or as itself, never raw outside 0x20..0x7E,
// and the escapes give back the original bytes.
TEST(Printing, EscapesEveryByteOutsideThePrintableRange) {
  struct Expectation {
    unsigned char byte;
    const char* escaped;
  };
  const Expectation named[] = {{'\n', "\\n"},   {'\r', "\\r"},   {'\t', "\\t"},   {'"', "\\\""},
                               {'\\', "\\\\"},  {0x00, "\\x00"}, {0x1f, "\\x1f"}, {0x7f, "\\x7f"},
                               {0x80, "\\x80"}, {0xc3, "\\xc3"}, {0xff, "\\xff"}, {' ', " "},
                               {'~', "~"}};
  for (const Expectation& e : named) {
    SCOPED_TRACE(int{e.byte});
    CommonMessageProperties record = validRecord();
    record.setUserId(std::string("<") + static_cast<char>(e.byte) + ">");
    EXPECT_NE(printed(record).find(std::string("userId=\"<") + e.escaped + ">\""),
              std::string::npos)
        << printed(record);
  }
  std::string every;
  for (int value = 0; value < 256; ++value) every += static_cast<char>(value);
  CommonMessageProperties record = validRecord();
  record.setMessageType(every);
  record.setTargetTopic(every + every);
  record.setMessageId(UUId(every));
  const std::string line = printed(record);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(line[i]);
    ASSERT_TRUE(byte >= 0x20 && byte <= 0x7e) << "raw byte " << int{byte} << " at " << i;
  }
  const std::string key = "messageType=\"";
  const std::size_t start = line.find(key) + key.size();
  const std::size_t end = line.find("\", priority=");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(unescape(line.substr(start, end - start)), every);
  // The target topic escapes to more than the printer's buffer holds and still comes back whole.
  const std::string targetKey = "targetTopic=\"";
  const std::size_t targetStart = line.find(targetKey) + targetKey.size();
  const std::size_t targetEnd = line.find("\", relatedToMessage=");
  ASSERT_NE(targetEnd, std::string::npos);
  EXPECT_GT(targetEnd - targetStart, 1024u);
  EXPECT_EQ(unescape(line.substr(targetStart, targetEnd - targetStart)), every + every);
}

// The block escaper (whole blocks, the overlapping last block, the short forms from two loads)
// against the plain one: every byte value at every position of every length up to five blocks,
// alone and after an escape earlier in the text (so the last block overlaps written escapes), in
// a buffer of exactly the text's size. The output may use its room but must not touch the bytes
// before it.
TEST(Printing, EscaperMatchesThePlainOneForEveryByteAtEveryPosition) {
  const std::size_t kGuard = 32;
  std::vector<char> room;
  for (std::size_t length = 0; length <= 80; ++length) {
    room.assign(kGuard + quillnote::detail::escapeRoom(length), '#');
    for (std::size_t earlier : {length, std::size_t{0}, length / 2}) {
      if (earlier != length && length < 16) continue;  // short texts have no overlapping block
      std::vector<unsigned char> text(length, 'a');
      if (earlier < length) text[earlier] = '\n';
      for (std::size_t position = 0; position < length; ++position) {
        if (position == earlier) continue;
        for (int value = 0; value < 256; ++value) {
          text[position] = static_cast<unsigned char>(value);
          char* const out = room.data() + kGuard;
          char* const end = quillnote::detail::escapeText(out, text.data(), length);
          const std::string expected = referenceEscaped(text.data(), length);
          const std::string got(out, end);
          if (got != expected) {
            ADD_FAILURE() << "byte " << value << " at " << position << " of " << length
                          << " (escape at " << earlier << "): \"" << got << "\", expected \""
                          << expected << '"';
          }
          ASSERT_EQ(std::string(room.data(), kGuard), std::string(kGuard, '#'))
              << "wrote before out";
        }
        text[position] = 'a';
      }
    }
  }
}

TEST(Printing, WritesEveryFieldByNameOnOneLine) {
  bool destroyed = false;
  auto related = boost::make_shared<Quillnote>(CommonMessageProperties());
  CommonMessageProperties record("target://t", "a.type", "event://r", "user-1");
  record.setPriority(0);
  record.setMessageId(UUId("message-1"));
  record.setSessionId(UUId("session-1"));
  record.setRelatedToMessage(related);
  record.setDeliveryMode(static_cast<CommonMessageProperties::DeliveryMode>(3));
  const std::string relatedId = related->getMessageId().getValue();
  const std::string fields =
      "messageId=\"message-1\", messageType=\"a.type\", priority=0, "
      "replyTopic=\"event://r\", targetTopic=\"target://t\", "
      "relatedToMessage=\"" +
      relatedId + "\", sessionId=\"session-1\", userId=\"user-1\", deliveryMode=3";
  // The stream's flags do not change the numbers; its width is not applied, but consumed as
  // every standard inserter consumes it, so it pads nothing written next.
  std::ostringstream out;
  out << std::hex << std::showpos << std::setw(80) << record << "|";
  EXPECT_EQ(out.str(), "CommonMessageProperties{" + fields + "}|");
  EXPECT_EQ(out.width(), 0);
  std::ostringstream messageWidth;
  messageWidth << std::setw(12) << Quillnote(record) << "|" << std::setw(3) << 7;
  EXPECT_EQ(messageWidth.str(), "Quillnote{" + fields + ", payload=absent}|  7");

  Quillnote message(record, boost::make_shared<quillnote_test::Payload>(&destroyed));
  std::ostringstream messageOut;
  messageOut << message;
  EXPECT_EQ(messageOut.str(), "Quillnote{" + fields + ", payload=present}");
  message.setPayload(nullptr);
  EXPECT_TRUE(destroyed);  // printing took no lasting reference to the payload

  CommonMessageProperties unrelated = record;
  unrelated.setRelatedToMessage(nullptr);
  unrelated.setPriority(-7);
  const Quillnote plain(unrelated);
  std::ostringstream plainOut;
  plainOut << plain;
  EXPECT_NE(plainOut.str().find("priority=-7, "), std::string::npos) << plainOut.str();
  EXPECT_NE(plainOut.str().find("relatedToMessage=none, "), std::string::npos) << plainOut.str();
  EXPECT_NE(plainOut.str().find(", payload=absent}"), std::string::npos) << plainOut.str();
}

}  // namespace

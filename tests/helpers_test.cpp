// Whole-record validation and its sentence, the pointer-and-length validators, printing of
// records and messages, isNull and payloadAs.
#include <gtest/gtest.h>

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

using Props = CommonMessageProperties;
using quillnote::RecordField;
using quillnote::ValidationResult;

CommonMessageProperties validRecord() {
  CommonMessageProperties record("target://warehouse.stock", "stock.level.request",
                                 "event://warehouse.stock.replies", "operator 42");
  record.setPriority(2);
  return record;
}

void expectResult(const ValidationResult& got, RecordField field, Props::ErrorCode code,
                  std::size_t offset, unsigned char byte) {
  EXPECT_EQ(got.field, field);
  EXPECT_EQ(got.code, code);
  EXPECT_EQ(got.offset, offset);
  EXPECT_EQ(got.byte, byte);
  EXPECT_EQ(got.ok(), code == Props::NoError);
}

// One fault per field, and faults in several fields at once: the first field in the order
// type, target topic, reply topic, priority decides, whatever the others hold. The user is not
// checked at all.
TEST(Validate, ReportsTheFirstFailingFieldInOrder) {
  struct Case {
    const char* name;
    std::string type, target, reply;
    int priority;
    RecordField field;
    Props::ErrorCode code;
    std::size_t offset;
    unsigned char byte;
  };
  const std::string t = "stock.level", topic = "target://x", longText(256, 'a');
  const Case cases[] = {
      {"valid", t, topic, topic, 0, RecordField::None, Props::NoError, 0, 0},
      {"valid, empty reply", t, topic, "", 1, RecordField::None, Props::NoError, 0, 0},
      {"empty type", "", topic, topic, 1, RecordField::MessageType, Props::EmptyValue, 0, 0},
      {"long type", longText, topic, topic, 1, RecordField::MessageType, Props::ValueTooLong, 256,
       0},
      {"bad type", "a b", topic, topic, 1, RecordField::MessageType, Props::InvalidCharacter, 1,
       ' '},
      {"empty target", t, "", topic, 1, RecordField::TargetTopic, Props::EmptyValue, 0, 0},
      {"long target", t, longText, topic, 1, RecordField::TargetTopic, Props::ValueTooLong, 256, 0},
      {"bad target", t, "x\x1f", topic, 1, RecordField::TargetTopic, Props::InvalidCharacter, 1,
       0x1f},
      {"long reply", t, topic, longText, 1, RecordField::ReplyTopic, Props::ValueTooLong, 256, 0},
      {"bad reply", t, topic, "\xc3\xa9", 1, RecordField::ReplyTopic, Props::InvalidCharacter, 0,
       0xc3},
      {"priority 3", t, topic, topic, 3, RecordField::Priority, Props::InvalidPriority, 0, 0},
      {"priority -1", t, topic, topic, -1, RecordField::Priority, Props::InvalidPriority, 0, 0},
      {"type before target", "", "", topic, 9, RecordField::MessageType, Props::EmptyValue, 0, 0},
      {"target before reply", t, " ", "\n", 9, RecordField::TargetTopic, Props::InvalidCharacter, 0,
       ' '},
      {"reply before priority", t, topic, longText + " ", 7, RecordField::ReplyTopic,
       Props::ValueTooLong, 257, 0},
      {"all wrong", " ", "", longText, 5, RecordField::MessageType, Props::InvalidCharacter, 0,
       ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommonMessageProperties record(c.target, c.type, c.reply, "user with spaces\n");
    record.setPriority(c.priority);
    expectResult(quillnote::validate(record), c.field, c.code, c.offset, c.byte);
    // A message's record is judged in place, with the same result.
    expectResult(quillnote::validate(Quillnote(record)), c.field, c.code, c.offset, c.byte);
  }
}

// validate gives exactly the single validators' codes on every text: each byte value alone in
// every text field of an otherwise valid record.
TEST(Validate, AgreesWithTheValidatorsOnEveryByte) {
  for (int value = 0; value < 256; ++value) {
    SCOPED_TRACE(value);
    const std::string text(1, static_cast<char>(value));
    CommonMessageProperties record = validRecord();
    record.setMessageType(text);
    EXPECT_EQ(quillnote::validate(record).code, Props::validateType(text));
    record = validRecord();
    record.setTargetTopic(text);
    EXPECT_EQ(quillnote::validate(record).code, Props::validateTopic(text, false));
    record = validRecord();
    record.setReplyTopic(text);
    EXPECT_EQ(quillnote::validate(record).code, Props::validateTopic(text, true));
  }
}

// The offset is the first bad byte's, at every position of every length up to 255: each length
// class of the byte check (words and tail below 16, one overlapping block, 16-byte blocks, four
// blocks a step and the tail after them), with a second bad byte after the first and bad bytes
// of every kind.
TEST(Validate, FindsTheFirstBadByteAtEveryPositionOfEveryLength) {
  const unsigned char badBytes[] = {0x00, 0x20, 0x0a, 0x80, 0xff};
  for (std::size_t length = 1; length <= 255; ++length) {
    for (std::size_t position = 0; position < length; ++position) {
      for (unsigned char bad : badBytes) {
        std::string topic(length, 'q');
        topic[position] = static_cast<char>(bad);
        if (position + 1 < length) topic[length - 1] = '\x01';
        CommonMessageProperties record = validRecord();
        record.setTargetTopic(topic);
        const ValidationResult result = quillnote::validate(record);
        if (result.field != RecordField::TargetTopic || result.offset != position ||
            result.byte != bad || result.code != Props::InvalidCharacter) {
          ADD_FAILURE() << "length " << length << ", bad byte " << int{bad} << " at " << position
                        << ": field " << static_cast<int>(result.field) << ", offset "
                        << result.offset << ", byte " << int{result.byte};
        }
      }
    }
  }
}

TEST(Validate, DescribesTheResultInOneSentence) {
  struct Case {
    ValidationResult result;
    const char* sentence;
  };
  const Case cases[] = {
      {{RecordField::None, Props::NoError, 0, 0}, "the record is valid"},
      {{RecordField::TargetTopic, Props::InvalidCharacter, 14, 0x20},
       "target topic: byte 0x20 (space) at offset 14 is outside 0x21 to 0x7F"},
      {{RecordField::MessageType, Props::InvalidCharacter, 0, 0x00},
       "message type: byte 0x00 (NUL) at offset 0 is outside 0x21 to 0x7F"},
      {{RecordField::ReplyTopic, Props::InvalidCharacter, 3, '\t'},
       "reply topic: byte 0x09 (tab) at offset 3 is outside 0x21 to 0x7F"},
      {{RecordField::ReplyTopic, Props::InvalidCharacter, 4, '\n'},
       "reply topic: byte 0x0A (line feed) at offset 4 is outside 0x21 to 0x7F"},
      {{RecordField::ReplyTopic, Props::InvalidCharacter, 5, '\r'},
       "reply topic: byte 0x0D (carriage return) at offset 5 is outside 0x21 to 0x7F"},
      {{RecordField::TargetTopic, Props::InvalidCharacter, 7, 0x1f},
       "target topic: byte 0x1F (control byte) at offset 7 is outside 0x21 to 0x7F"},
      {{RecordField::TargetTopic, Props::InvalidCharacter, 9, 0xc3},
       "target topic: byte 0xC3 (non-ASCII byte) at offset 9 is outside 0x21 to 0x7F"},
      {{RecordField::MessageType, Props::ValueTooLong, 300, 0},
       "message type: the text is longer than 255 bytes (300 bytes)"},
      {{RecordField::TargetTopic, Props::EmptyValue, 0, 0},
       "target topic: the text is empty where a value is required"},
      {{RecordField::Priority, Props::InvalidPriority, 0, 0},
       "priority: the priority is not 0, 1 or 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quillnote::describe(c.result), c.sentence);
  }
  EXPECT_STREQ(quillnote::fieldName(static_cast<RecordField>(99)), "no field");
}

// The pointer forms read only the bytes they are given: the window sits inside a buffer whose
// other bytes are all invalid, for every length up to past the limit and every position of a
// bad byte, and must answer as the std::string form does on a copy of the window.
TEST(PointerValidators, AnswerAsTheStringFormsWithinTheirWindow) {
  std::vector<char> buffer(400, ' ');
  for (std::size_t length = 0; length <= 260; ++length) {
    for (std::size_t bad = 0; bad <= length; ++bad) {  // bad == length: no bad byte
      char* const window = buffer.data() + 3;
      std::memset(window, 'k', length);
      if (bad < length) window[bad] = static_cast<char>(0x80);
      const std::string copy(window, length);
      SCOPED_TRACE(std::to_string(length) + "@" + std::to_string(bad));
      ASSERT_EQ(quillnote::validateType(window, length), Props::validateType(copy));
      ASSERT_EQ(quillnote::validateTopic(window, length, false), Props::validateTopic(copy, false));
      ASSERT_EQ(quillnote::validateTopic(window, length, true), Props::validateTopic(copy, true));
#if __cplusplus >= 201703L
      ASSERT_EQ(quillnote::validateType(std::string_view(window, length)),
                Props::validateType(copy));
      ASSERT_EQ(quillnote::validateTopic(std::string_view(window, length), true),
                Props::validateTopic(copy, true));
#endif
      std::memset(window, ' ', length);
    }
  }
  // A null pointer with length 0 is the empty text.
  EXPECT_EQ(quillnote::validateType(nullptr, 0), Props::EmptyValue);
  EXPECT_EQ(quillnote::validateTopic(nullptr, 0, false), Props::EmptyValue);
  EXPECT_EQ(quillnote::validateTopic(nullptr, 0, true), Props::NoError);
}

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

TEST(IsNull, TrueExactlyForTheNullIdentifier) {
  const NullMessage none;
  const boost::shared_ptr<Quillnote> nullClone = none.clone();
  const Quillnote ordinary(validRecord());
  CommonMessageProperties nullIdRecord = validRecord();
  nullIdRecord.setMessageId(none.getMessageId());
  const Quillnote carriesNullId(nullIdRecord);

  struct Case {
    const char* name;
    const Quillnote& message;
    bool expected;
  };
  const Case cases[] = {
      {"null message", none, true},
      {"clone of a null message", *nullClone, false},
      {"ordinary message", ordinary, false},
      {"message given the null identifier", carriesNullId, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quillnote::isNull(c.message), c.expected);
    EXPECT_EQ(quillnote::isNull(c.message), c.message == none);
  }
  // Texts one byte off the null identifier: shorter, longer, one digit changed.
  const std::string nullText = none.getMessageId().getValue();
  for (const std::string& text :
       {nullText.substr(0, nullText.size() - 1), nullText + "0", "1" + nullText.substr(1),
        nullText.substr(0, nullText.size() - 1) + "1", std::string()}) {
    SCOPED_TRACE(text);
    CommonMessageProperties record = validRecord();
    record.setMessageId(UUId(text));
    EXPECT_FALSE(quillnote::isNull(Quillnote(record)));
  }
}

struct OtherPayload : ISerializable {};
struct DerivedPayload : quillnote_test::Payload {};

TEST(PayloadAs, GivesThePayloadOnlyAsItsOwnType) {
  auto payload = boost::make_shared<DerivedPayload>();
  const Quillnote withPayload(validRecord(), payload);
  const Quillnote without(validRecord());

  EXPECT_EQ(quillnote::payloadAs<DerivedPayload>(withPayload), payload);
  EXPECT_EQ(quillnote::payloadAs<quillnote_test::Payload>(withPayload).get(), payload.get());
  EXPECT_EQ(quillnote::payloadAs<OtherPayload>(withPayload), nullptr);
  EXPECT_EQ(quillnote::payloadAs<DerivedPayload>(without), nullptr);
  const auto held = quillnote::payloadAs<DerivedPayload>(withPayload);
  EXPECT_EQ(payload.use_count(), 3);  // ours, the message's and the one just returned
}

}  // namespace

// Whole-record validation and its sentence, the pointer-and-length validators and the identifier
// check.
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <quillnote/results.h>
#include <quillnote/uuid.h>
#include <quillnote/validation.h>

#include <boost/make_shared.hpp>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using quillnote_test::kV4;
using quillnote_test::kV7;
using quillnote_test::validRecord;
using Props = CommonMessageProperties;
using quillnote::RecordField;
using quillnote::ValidationResult;

void expectResult(const ValidationResult& got, RecordField field, Props::ErrorCode code,
                  std::size_t offset, unsigned char byte) {
  EXPECT_EQ(got.field, field);
  EXPECT_EQ(got.code, code);
  EXPECT_EQ(got.offset, offset);
  EXPECT_EQ(got.byte, byte);
  EXPECT_EQ(got.ok(), code == Props::NoError);
}

const char kNil[] = "00000000-0000-0000-0000-000000000000";
const char kNullId[] = "00000000-00000-00000-0000";

// The plain rule, position by position, for the check's answer on any text.
Props::ErrorCode referenceIdentifier(const std::string& text) {
  if (text.empty()) return Props::EmptyValue;
  if (text.size() > 36) return Props::ValueTooLong;
  if (text == kNullId) return Props::NoError;
  if (text.size() != 36) return Props::InvalidCharacter;
  for (std::size_t i = 0; i < 36; ++i) {
    const char c = text[i];
    const bool ok = (i == 8 || i == 13 || i == 18 || i == 23)
                        ? c == '-'
                        : std::string("0123456789abcdef").find(c) != std::string::npos;
    if (!ok) return Props::InvalidCharacter;
  }
  return Props::NoError;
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

TEST(ValidateIdentifier, AgreesWithThePlainRuleOnEveryByteAtEveryPosition) {
  for (const char* base : {kV7, kV4, kNil, kNullId}) {
    const std::string text = base;
    for (std::size_t position = 0; position < text.size(); ++position) {
      for (int value = 0; value < 256; ++value) {
        std::string changed = text;
        changed[position] = static_cast<char>(value);
        const Props::ErrorCode expected = referenceIdentifier(changed);
        if (quillnote::validateIdentifier(changed.data(), changed.size()) != expected) {
          ADD_FAILURE() << base << ": byte " << value << " at " << position;
        }
      }
    }
  }
  // Every length around the two accepted ones, inside a buffer of other bytes.
  const std::string buffer = std::string(kV7) + kV7;
  for (std::size_t length = 0; length <= 40; ++length) {
    SCOPED_TRACE(length);
    const std::string window = buffer.substr(0, length);
    EXPECT_EQ(quillnote::validateIdentifier(buffer.data(), length), referenceIdentifier(window));
    const std::string nullStart = std::string(kNullId).substr(0, length);
    EXPECT_EQ(quillnote::validateIdentifier(nullStart.data(), nullStart.size()),
              referenceIdentifier(nullStart));
  }
  EXPECT_EQ(quillnote::validateIdentifier(nullptr, 0), Props::EmptyValue);
  EXPECT_EQ(quillnote::validateIdentifier(std::string(1 << 20, '0').data(), 1 << 20),
            Props::ValueTooLong);
#if __cplusplus >= 201703L
  EXPECT_EQ(quillnote::validateIdentifier(std::string_view(kV7)), Props::NoError);
  EXPECT_EQ(quillnote::validateIdentifier(std::string_view(kV7, 35)), Props::InvalidCharacter);
#endif
  // A generated identifier always passes.
  for (int i = 0; i < 100; ++i) {
    const UUId id;
    EXPECT_EQ(quillnote::validateIdentifier(id.getValue().data(), id.getValue().size()),
              Props::NoError);
  }
}

}  // namespace

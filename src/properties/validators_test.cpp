/*
 * Checks the rules for types, topics and priorities, and the byte check by itself. The fixture
 * runs two byte-check entry points against a plain loop, on texts placed between disallowed bytes.
 * The later tests call the public validators and cover single bytes, the 255-byte limit, the order
 * of length and content checks, and the numbers and wording of the error codes. Expected results
 * come from a separate statement of the allowed range or from tables written out by hand.
 */
#include <gtest/gtest.h>

#include <quillnote/properties.h>

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "internal/byte_check.h"
#include "test_support.h"

namespace {

using Props = CommonMessageProperties;

// Takes an int so that bytes from 0x80 up stay above the range; as a signed char they would be
// negative.
bool allowed(int byte) { return byte >= 0x21 && byte <= 0x7f; }

// The plain statement of the rule, one byte at a time; an empty text passes because no byte breaks
// it.
bool referenceAllAllowed(const unsigned char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (!allowed(data[i])) return false;
  return true;
}

// The text sits between bytes that are never allowed, so a check that reads one byte before or
// after it fails, and it starts at every offset within a block, so alignment cannot hide a fault.
class ByteCheck : public ::testing::Test {
 protected:
  static constexpr std::size_t kGuard = 64;

  // Fills the text with allowed bytes cycling through 0x21..0x7F, both ends included.
  unsigned char* text(std::size_t length, std::size_t offset) {
    // Refills the whole buffer, which restores the guards and may move the storage, so a pointer
    // from an earlier call must not be used again. The filler 0x20 is the value just below the
    // allowed range.
    buffer_.assign(kGuard + offset + length + kGuard, 0x20);
    unsigned char* start = buffer_.data() + kGuard + offset;
    // 0x5f is the 95 allowed values: index 94 gives 0x7F and index 95 starts again at 0x21.
    for (std::size_t i = 0; i < length; ++i) start[i] = static_cast<unsigned char>(0x21 + i % 0x5f);
    return start;
  }

  // Both paths against the reference; the word path alone is what machines without SSE2 run.
  static void expectAgrees(const unsigned char* data, std::size_t size) {
    // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop their own loops too.
    const bool expected = referenceAllAllowed(data, size);
    ASSERT_EQ(quillnote::detail::allBytesAllowed(data, size), expected);
    ASSERT_EQ(quillnote::detail::allBytesAllowedByWords(data, size), expected);
  }

 private:
  std::vector<unsigned char> buffer_;
};

TEST_F(ByteCheck, EveryLengthWithABadByteInEveryPosition) {
  for (std::size_t length = 0; length <= 300; ++length) {
    // Starts at offsets 0, 5, 10 and 15, a different remainder modulo 8 each time.
    for (std::size_t offset = 0; offset < 16; offset += 5) {
      SCOPED_TRACE("length " + std::to_string(length) + ", offset " + std::to_string(offset));
      unsigned char* data = text(length, offset);
      // The untouched text must pass first, which also covers length 0, where the loop over
      // positions doesn't run.
      ASSERT_NO_FATAL_FAILURE(expectAgrees(data, length));
      for (std::size_t position = 0; position < length; ++position) {
        SCOPED_TRACE("position " + std::to_string(position));
        const unsigned char kept = data[position];
        // The neighbours of the range, 0x20 and 0x80, and the two extremes of a byte.
        for (unsigned char bad : {0x00, 0x20, 0x80, 0xff}) {
          data[position] = bad;
          ASSERT_NO_FATAL_FAILURE(expectAgrees(data, length));
        }
        // Put back before moving on, so a text holds at most one bad byte and a missed position
        // can't be hidden by another.
        data[position] = kept;
      }
    }
  }
}

TEST_F(ByteCheck, EveryByteValueAtTheEndsAndInTheMiddle) {
  for (std::size_t length = 1; length <= 300; ++length) {
    unsigned char* data = text(length, 0);
    // Short texts repeat a position: length 1 gives 0, 0, 0 and length 2 gives 0, 1, 1.
    for (std::size_t position : {std::size_t{0}, length / 2, length - 1}) {
      SCOPED_TRACE("length " + std::to_string(length) + ", position " + std::to_string(position));
      const unsigned char kept = data[position];
      for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        data[position] = static_cast<unsigned char>(byte);
        ASSERT_NO_FATAL_FAILURE(expectAgrees(data, length));
      }
      data[position] = kept;
    }
  }
}

// Every byte value alone, at the start, in the middle and at the end of a longer text (long
// enough to reach the word-at-a-time path, with tails of every length), for types and topics.
TEST(Validation, EveryByteValueInEveryPosition) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    // Decided from the int, not from c, which may be negative for bytes above 0x7F.
    const Props::ErrorCode expected = allowed(byte) ? Props::NoError : Props::InvalidCharacter;
    SCOPED_TRACE(byte);
    EXPECT_EQ(Props::validateType(std::string(1, c)), expected);
    EXPECT_EQ(Props::validateTopic(std::string(1, c), false), expected);
    EXPECT_EQ(Props::validateTopic(std::string(1, c), true), expected);
    // All within the 255-byte limit, so the content alone decides the result.
    for (std::size_t length : {2u, 7u, 8u, 9u, 17u, 63u, 64u, 255u}) {
      for (std::size_t position : {std::size_t{0}, length / 2, length - 1}) {
        std::string text(length, 'a');
        text[position] = c;
        SCOPED_TRACE(std::to_string(length) + "@" + std::to_string(position));
        ASSERT_EQ(Props::validateType(text), expected);
        ASSERT_EQ(Props::validateTopic(text, false), expected);
      }
    }
  }
}

// One text, a fill character repeated, with the result expected from each of the three calls.
struct LengthCase {
  std::size_t length;
  char fill;
  Props::ErrorCode type, topicRequired, topicOptional;
};

TEST(Validation, LengthIsTestedBeforeContent) {
  // 256 spaces break both rules and must report ValueTooLong, while 255 spaces report
  // InvalidCharacter. Only the empty text separates the optional topic from the other two.
  const LengthCase cases[] = {
      {0, 'a', Props::EmptyValue, Props::EmptyValue, Props::NoError},
      {1, 'a', Props::NoError, Props::NoError, Props::NoError},
      {255, 'a', Props::NoError, Props::NoError, Props::NoError},
      {255, ' ', Props::InvalidCharacter, Props::InvalidCharacter, Props::InvalidCharacter},
      {256, 'a', Props::ValueTooLong, Props::ValueTooLong, Props::ValueTooLong},
      {256, ' ', Props::ValueTooLong, Props::ValueTooLong, Props::ValueTooLong},
      {300, 'a', Props::ValueTooLong, Props::ValueTooLong, Props::ValueTooLong},
      {5u << 20, '\xff', Props::ValueTooLong, Props::ValueTooLong, Props::ValueTooLong},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " x " +
                 std::to_string(static_cast<unsigned char>(c.fill)));
    const std::string text(c.length, c.fill);
    EXPECT_EQ(Props::validateType(text), c.type);
    EXPECT_EQ(Props::validateTopic(text, false), c.topicRequired);
    EXPECT_EQ(Props::validateTopic(text, true), c.topicOptional);
  }
}

TEST(Validation, TopicsOfTheNullMessageAndSchemesPass) {
  // No scheme is required, and 0x7F, the top of the range, is accepted.
  for (const char* topic :
       {"event://message_null", "target://message_null", "no-scheme-at-all", "\x7f"}) {
    SCOPED_TRACE(topic);
    EXPECT_EQ(Props::validateTopic(topic, false), Props::NoError);
    EXPECT_EQ(Props::validateTopic(topic, true), Props::NoError);
  }
  // Fails on the space, 0x20; the next text fails on 0xC3, the first byte of a two-byte UTF-8
  // letter.
  EXPECT_EQ(Props::validateTopic("target://stock level", false), Props::InvalidCharacter);
  EXPECT_EQ(Props::validateTopic("target://caf\xc3\xa9", true), Props::InvalidCharacter);
}

TEST(Validation, PriorityAcceptsOnlyZeroOneTwo) {
  const struct {
    int priority;
    Props::ErrorCode expected;
  } cases[] = {{INT_MIN, Props::InvalidPriority},
               {-1, Props::InvalidPriority},
               {0, Props::NoError},
               {1, Props::NoError},
               {2, Props::NoError},
               {3, Props::InvalidPriority},
               {INT_MAX, Props::InvalidPriority}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.priority);
    EXPECT_EQ(Props::validatePriority(c.priority), c.expected);
  }
  // A record built with no arguments must start with a priority its own validator accepts.
  EXPECT_EQ(Props::validatePriority(Props().getPriority()), Props::NoError);
}

TEST(Validation, ErrorCodesHaveFixedNumbersAndNames) {
  // Each reason states the rule that was broken, so a reader can act on it.
  const struct {
    Props::ErrorCode code;
    int number;
    const char* name;
    // A fragment the reason must contain, so the wording around it can change without failing the
    // test.
    const char* ruleInReason;
  } cases[] = {{Props::NoError, 0, "NoError", "acceptable"},
               {Props::EmptyValue, 2, "EmptyValue", "empty"},
               {Props::ValueTooLong, 3, "ValueTooLong", "255 bytes"},
               {Props::InvalidCharacter, 4, "InvalidCharacter", "0x21 to 0x7F"},
               {Props::InvalidPriority, 5, "InvalidPriority", "0, 1 or 2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<int>(c.code), c.number);
    EXPECT_STREQ(quillnote::errorCodeName(c.code), c.name);
    EXPECT_NE(std::string(quillnote::errorCodeReason(c.code)).find(c.ruleInReason),
              std::string::npos)
        << quillnote::errorCodeReason(c.code);
  }
  // Number 1 lies in the gap between NoError at 0 and EmptyValue at 2; codes without a case get
  // the fallback texts.
  EXPECT_STREQ(quillnote::errorCodeName(static_cast<Props::ErrorCode>(1)), "UnknownErrorCode");
  EXPECT_STREQ(quillnote::errorCodeReason(static_cast<Props::ErrorCode>(99)), "unknown error code");
}

}  // namespace

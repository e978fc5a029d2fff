// Reading the creation time back: exact for generated identifiers and for chosen texts, and
// "no time" (false, the output untouched) for everything else.
#include <quillnote/uuid.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "identifier_test_support.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// Tests of quillnote::creationTime, and of a UUId keeping the text it is given. Fresh identifiers
// are checked against clock readings taken around them, fixed texts against a table, and times at
// the clock type's limit through texts built from a millisecond count. The failure cases preset
// the output to a known value, so that a write on a false return shows up. Times are compared
// through this helper as whole milliseconds since the epoch, whatever unit system_clock counts in.
std::int64_t millisSinceEpoch(system_clock::time_point time) {
  return std::chrono::duration_cast<milliseconds>(time.time_since_epoch()).count();
}

TEST(IdentifierCreationTime, GeneratedIdentifiersGiveTheirMillisecond) {
  const std::int64_t before = millisSinceEpoch(system_clock::now());
  const UUId id;
  const std::int64_t after = millisSinceEpoch(system_clock::now());
  system_clock::time_point time;
  ASSERT_TRUE(quillnote::creationTime(id, time));
  const std::int64_t millis = millisSinceEpoch(time);
  // Checks the result against the text itself: millisOf parses the same 12 hex digits separately.
  EXPECT_EQ(static_cast<std::uint64_t>(millis), millisOf(id.getValue()));
  EXPECT_GE(millis, before);
  // The extra millisecond allows for a time field that runs slightly ahead of the wall clock.
  EXPECT_LE(millis, after + 1);
  // The text also carries sub-millisecond bits after the version digit; the time read back must
  // leave them out.
  EXPECT_EQ(time.time_since_epoch() % milliseconds(1), system_clock::duration::zero());

  // Both halves of a pair come from one clock reading, so their times must be equal, not merely
  // close.
  const quillnote::IdentifierPair pair;
  system_clock::time_point first, second;
  ASSERT_TRUE(quillnote::creationTime(pair.first, first));
  ASSERT_TRUE(quillnote::creationTime(pair.second, second));
  EXPECT_EQ(first, second);
}

TEST(IdentifierCreationTime, ReadsEachChosenText) {
  const struct {
    const char* text;
    std::int64_t millis;  // -1: no time
  } cases[] = {
      {"019b4a5e-7c00-7123-8456-0123456789ab", 0x019b4a5e7c00},  // December 2025
      {"00000000-0000-7000-8000-000000000000", 0},               // the epoch itself
      {"00000000-0001-7000-b000-000000000000", 1},               // variant digit b
      {"0123abcd-ef01-7fff-9fff-ffffffffffff", 0x0123abcdef01},  // every lowercase digit
      {"019B4A5E-7C00-7123-8456-0123456789AB", -1},              // uppercase
      {"019b4a5e-7c00-7123-8456-0123456789aB", -1},              // one uppercase digit
      {"019b4a5e7c0071238456-0123456789ab", -1},                 // hyphens missing
      {"{019b4a5e-7c00-7123-8456-0123456789ab}", -1},            // braced
      {"019b4a5e-7c00-7123-8456-0123456789a", -1},               // 35 characters
      {"019b4a5e-7c00-7123-8456-0123456789abc", -1},             // 37 characters
      {"019b4a5e-7c00-6123-8456-0123456789ab", -1},              // version 6
      {"019b4a5e-7c00-8123-8456-0123456789ab", -1},              // version 8
      {"019b4a5e-7c00-7123-7456-0123456789ab", -1},              // variant 0xxx
      {"019b4a5e-7c00-7123-c456-0123456789ab", -1},              // variant 110x
      {"019b4a5e_7c00-7123-8456-0123456789ab", -1},              // a hyphen replaced
      {"019b4a5e-7c00-7123-8456-0123456789a-", -1},              // a hyphen where a digit goes
      {"019b4a5g-7c00-7123-8456-0123456789ab", -1},              // a letter beyond f
      {"00000000-00000-00000-0000", -1},                         // the null identifier
      {"", -1},
      {"not an identifier, but 36 bytes....", -1},
  };
  // No row expects 42, so 42 left in place proves that a refusal wrote nothing, and a found time
  // must have replaced it. Zero could not serve, being the valid time of the epoch row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const system_clock::time_point untouched = system_clock::time_point(milliseconds(42));
    system_clock::time_point time = untouched;
    const bool found = quillnote::creationTime(UUId(std::string(c.text)), time);
    EXPECT_EQ(found, c.millis >= 0);
    EXPECT_EQ(millisSinceEpoch(time), c.millis >= 0 ? c.millis : 42);
  }
}

TEST(IdentifierCreationTime, AnswersNoTimeForBytesAndSizesOfEveryKind) {
  std::string withNul = "019b4a5e-7c00-7123-8456-0123456789ab";
  // Index 30 lies in the last group, outside the time digits, and the string keeps its 36 bytes:
  // the NUL must be refused as a character, not taken as the end.
  withNul[30] = '\0';
  std::string highByte = "019b4a5e-7c00-7123-8456-0123456789ab";
  // 0xb0 is '0' (0x30) with the top bit set, so code that dropped that bit would see the valid
  // digit.
  highByte[0] = static_cast<char>(0xb0);
  // The last text starts with a complete valid identifier, so accepting a matching prefix would be
  // caught.
  const std::string texts[] = {withNul,
                               highByte,
                               std::string(36, '-'),
                               std::string(36, '0'),
                               std::string(1 << 20, 'a'),
                               "019b4a5e-7c00-7123-8456-0123456789ab" + std::string(1 << 20, '0')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    system_clock::time_point time{};
    EXPECT_FALSE(quillnote::creationTime(UUId(text), time));
    EXPECT_EQ(time, system_clock::time_point{});
  }
}

// 48 bits of milliseconds reach about the year 10900, a system_clock of 64-bit nanoseconds only
// 2262: the last millisecond the clock type holds is read exactly, the next one is no time.
TEST(IdentifierCreationTime, ATimeBeyondTheClockTypeIsNoTime) {
  // The cast rounds down, so limit is the last whole millisecond that fits. With 64-bit
  // nanoseconds it is 9223372036854.
  const auto limit =
      std::chrono::duration_cast<milliseconds>(system_clock::duration::max()).count();
  // Splits the 48 bits as the text does: 0x019b4a5e7c00 gives 019b4a5e from the upper 32 bits and
  // 7c00 from the lower 16.
  auto textOf = [](unsigned long long millis) {
    char text[64];  // room for any 64-bit value, as the compiler checks
    std::snprintf(text, sizeof text, "%08llx-%04llx-7000-8000-000000000000", millis >> 16,
                  millis & 0xffff);
    return std::string(text);
  };
  system_clock::time_point time{};
  // Runs only if the clock type ends before the 48-bit field does, which also keeps limit + 1
  // within 12 digits. A microsecond clock in 64 bits holds every such time and skips this.
  if (static_cast<unsigned long long>(limit) < 0xffffffffffffull) {
    ASSERT_TRUE(quillnote::creationTime(UUId(textOf(limit)), time));
    EXPECT_EQ(millisSinceEpoch(time), limit);
    // The successful read above changed time, so it is reset before checking that the refusal
    // leaves it alone.
    time = system_clock::time_point{};
    EXPECT_FALSE(quillnote::creationTime(UUId(textOf(limit + 1)), time));
    EXPECT_EQ(time, system_clock::time_point{});
  }
  // The largest 48-bit time: refused by a nanosecond clock, found by one that reaches far enough.
  const bool found =
      quillnote::creationTime(UUId(std::string("ffffffff-ffff-7fff-bfff-ffffffffffff")), time);
  EXPECT_EQ(found, static_cast<unsigned long long>(limit) >= 0xffffffffffffull);
}

TEST(IdentifierValue, ConstructedFromTextHoldsItUnchanged) {
  // The explicit length 2 keeps the leading NUL; without it the string would be empty. None of
  // these texts need be a valid identifier to be stored.
  const std::string texts[] = {"", "00000000-00000-00000-0000",
                               "019b4a5e-7c00-7123-8456-0123456789ab", std::string("\0\xff", 2)};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    const UUId id(text);
    EXPECT_EQ(id.getValue(), text);
    // Starts with a generated value, so equality shows that setValue replaced it entirely.
    UUId set;
    set.setValue(text);
    EXPECT_EQ(id, set);
  }
}

}  // namespace

// Reading the creation time back: the start of the tick for generated identifiers and chosen
// texts, and "no time" (false, the output untouched) for everything else.
#include <quillnote/uuid.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "identifier_test_support.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::system_clock;

std::int64_t millisSinceEpoch(system_clock::time_point time) {
  return std::chrono::duration_cast<milliseconds>(time.time_since_epoch()).count();
}

std::int64_t nanosSinceEpoch(system_clock::time_point time) {
  return std::chrono::duration_cast<nanoseconds>(time.time_since_epoch()).count();
}

// The time a tick starts at, in the clock type's units (rounded down where they are coarser).
system_clock::time_point startOfTick(std::uint64_t tick) {
  const auto ns = static_cast<std::int64_t>(tick / 4096) * 1000000 +
                  static_cast<std::int64_t>((tick % 4096) * 1000000 / 4096);
  return system_clock::time_point(std::chrono::floor<system_clock::duration>(nanoseconds(ns)));
}

// The time read back is the start of the identifier's tick: at most 1/4096 ms (244.14 ns)
// before the clock reading it was made from, and never after it.
TEST(IdentifierCreationTime, GeneratedIdentifiersGiveTheirTick) {
  const std::int64_t before = nanosSinceEpoch(system_clock::now());
  const UUId id;
  const std::int64_t after = nanosSinceEpoch(system_clock::now());
  system_clock::time_point time;
  ASSERT_TRUE(quillnote::creationTime(id, time));
  EXPECT_EQ(time, startOfTick(tickOf(id.getValue())));
  EXPECT_GE(nanosSinceEpoch(time), before - 245);
  EXPECT_LE(nanosSinceEpoch(time), after);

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
    std::int64_t nanos;   // after the millisecond: sub-millisecond digits * 10^6 / 4096
  } cases[] = {
      {"019b4a5e-7c00-7123-8456-0123456789ab", 0x019b4a5e7c00, 71044},   // December 2025
      {"00000000-0000-7000-8000-000000000000", 0, 0},                    // the epoch itself
      {"00000000-0001-7000-b000-000000000000", 1, 0},                    // variant digit b
      {"00000000-0000-7001-8000-000000000000", 0, 244},                  // the first tick
      {"00000000-0000-7800-8000-000000000000", 0, 500000},               // half a millisecond
      {"0123abcd-ef01-7fff-9fff-ffffffffffff", 0x0123abcdef01, 999755},  // the last tick of one
      // The layout before ticks (a counter's top 12 bits in the same place) reads as a time
      // inside its own millisecond, as before to the millisecond.
      {"019b4a5e-7c00-7e41-a3c7-5b2f9d04e1aa", 0x019b4a5e7c00, 890869},  // 0xe41 ticks
      {"019B4A5E-7C00-7123-8456-0123456789AB", -1, 0},                   // uppercase
      {"019b4a5e-7c00-7123-8456-0123456789aB", -1, 0},                   // one uppercase digit
      {"019b4a5e-7c00-7A23-8456-0123456789ab", -1, 0},    // an uppercase sub-millisecond digit
      {"019b4a5e7c0071238456-0123456789ab", -1, 0},       // hyphens missing
      {"{019b4a5e-7c00-7123-8456-0123456789ab}", -1, 0},  // braced
      {"019b4a5e-7c00-7123-8456-0123456789a", -1, 0},     // 35 characters
      {"019b4a5e-7c00-7123-8456-0123456789abc", -1, 0},   // 37 characters
      {"019b4a5e-7c00-6123-8456-0123456789ab", -1, 0},    // version 6
      {"019b4a5e-7c00-8123-8456-0123456789ab", -1, 0},    // version 8
      {"019b4a5e-7c00-7123-7456-0123456789ab", -1, 0},    // variant 0xxx
      {"019b4a5e-7c00-7123-c456-0123456789ab", -1, 0},    // variant 110x
      {"019b4a5e_7c00-7123-8456-0123456789ab", -1, 0},    // a hyphen replaced
      {"019b4a5e-7c00-7123-8456-0123456789a-", -1, 0},    // a hyphen where a digit goes
      {"019b4a5g-7c00-7123-8456-0123456789ab", -1, 0},    // a letter beyond f
      {"019b4a5e-7c00-712g-8456-0123456789ab", -1, 0},    // one in the sub-millisecond digits
      {"00000000-00000-00000-0000", -1, 0},               // the null identifier
      {"", -1, 0},
      {"not an identifier, but 36 bytes....", -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const system_clock::time_point untouched = system_clock::time_point(milliseconds(42));
    system_clock::time_point time = untouched;
    const bool found = quillnote::creationTime(UUId(std::string(c.text)), time);
    EXPECT_EQ(found, c.millis >= 0);
    const system_clock::time_point expected =
        c.millis < 0 ? untouched
                     : system_clock::time_point(std::chrono::floor<system_clock::duration>(
                           milliseconds(c.millis) + nanoseconds(c.nanos)));
    EXPECT_EQ(time, expected);
  }
}

TEST(IdentifierCreationTime, AnswersNoTimeForBytesAndSizesOfEveryKind) {
  std::string withNul = "019b4a5e-7c00-7123-8456-0123456789ab";
  withNul[30] = '\0';
  std::string highByte = "019b4a5e-7c00-7123-8456-0123456789ab";
  highByte[0] = static_cast<char>(0xb0);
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

// 48 bits of milliseconds reach the year 10889, a system_clock of 64-bit nanoseconds only 2262:
// the last tick the clock type holds is read exactly, the next one is no time.
TEST(IdentifierCreationTime, ATimeBeyondTheClockTypeIsNoTime) {
  const auto limit =
      std::chrono::duration_cast<milliseconds>(system_clock::duration::max()).count();
  auto textOf = [](unsigned long long millis, unsigned sub) {
    char text[64];  // room for any 64-bit value, as the compiler checks
    std::snprintf(text, sizeof text, "%08llx-%04llx-7%03x-8000-000000000000", millis >> 16,
                  millis & 0xffff, sub);
    return std::string(text);
  };
  system_clock::time_point time{};
  if (static_cast<unsigned long long>(limit) < 0xffffffffffffull) {
    ASSERT_TRUE(quillnote::creationTime(UUId(textOf(limit, 0)), time));
    EXPECT_EQ(millisSinceEpoch(time), limit);
    time = system_clock::time_point{};
    EXPECT_FALSE(quillnote::creationTime(UUId(textOf(limit + 1, 0)), time));
    EXPECT_EQ(time, system_clock::time_point{});
  }
  if (std::is_same<system_clock::duration, nanoseconds>::value) {
    // 2^63 - 1 ns is 775,807 ns into its millisecond: tick 3177 starts 775,634 ns in, 3178 at
    // 775,878, beyond the clock type.
    ASSERT_TRUE(quillnote::creationTime(UUId(textOf(limit, 3177)), time));
    EXPECT_EQ(nanosSinceEpoch(time), limit * 1000000 + 775634);
    time = system_clock::time_point{};
    EXPECT_FALSE(quillnote::creationTime(UUId(textOf(limit, 3178)), time));
    EXPECT_EQ(time, system_clock::time_point{});
  }
  const bool found =
      quillnote::creationTime(UUId(std::string("ffffffff-ffff-7fff-bfff-ffffffffffff")), time);
  EXPECT_EQ(found, static_cast<unsigned long long>(limit) >= 0xffffffffffffull);
}

TEST(IdentifierValue, ConstructedFromTextHoldsItUnchanged) {
  const std::string texts[] = {"", "00000000-00000-00000-0000",
                               "019b4a5e-7c00-7123-8456-0123456789ab", std::string("\0\xff", 2)};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    const UUId id(text);
    EXPECT_EQ(id.getValue(), text);
    UUId set;
    set.setValue(text);
    EXPECT_EQ(id, set);
  }
}

}  // namespace

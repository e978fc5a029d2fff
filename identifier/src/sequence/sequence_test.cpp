// The time and counter fields of identifiers, driven with clock readings that a real clock rarely
// gives (steps back, long stalls inside one tick, the catch-up after a borrowed tick) and with
// chosen seeds; and the tick of a clock reading.
#include "sequence/sequence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using quillnote::detail::kLastTick;
using quillnote::detail::Sequence;
using quillnote::detail::ticksFromClock;
using Pair = std::pair<std::uint64_t, std::uint32_t>;

// It sits in an initial-exec thread_local: no initialiser may run, no destructor be registered.
static_assert(std::is_trivially_destructible<Sequence>::value, "");
static_assert(std::is_trivially_copyable<Sequence>::value, "");
constexpr Sequence kConstantInitialised{0, 0};
static_assert(kConstantInitialised.lastTick == 0, "");

Pair pairOf(const Sequence& s) { return {s.lastTick, s.counter}; }

// Hands out the given seeds in turn and counts how many were asked for.
struct Seeds {
  std::vector<std::uint32_t> values;
  std::size_t used = 0;
  std::uint32_t operator()() { return values.at(used++); }
};

TEST(IdentifierTicks, ATickIsOne4096thOfAMillisecondRoundedDown) {
  const struct {
    std::int64_t seconds;
    long nanoseconds;
    std::uint64_t ticks;
  } cases[] = {
      {0, 0, 0},
      {0, 244, 0},              // just under one tick (244.140625 ns)
      {0, 245, 1},              // just over it
      {0, 999999, 4095},        // the last tick of the first millisecond
      {0, 1000000, 4096},       // the next millisecond
      {0, 999999999, 4095999},  // the last tick of the first second
      {1, 0, 4096000},          // a second is 4,096,000 ticks
      {1766534400, 123456789, 1766534400ull * 4096000 + 505679},  // 123456789 * 4096 / 10^6
      {-1, 500000000, 0},                                         // before the epoch
      {-9223372036854775807 - 1, 0, 0},
      // The 60 bits run out in the year 10889: the last second they reach, and past it.
      {static_cast<std::int64_t>(kLastTick / 4096000), 0, kLastTick / 4096000 * 4096000},
      {static_cast<std::int64_t>(kLastTick / 4096000), 999999999, kLastTick},
      {static_cast<std::int64_t>(kLastTick / 4096000) + 1, 0, kLastTick},
      {9223372036854775807, 999999999, kLastTick},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s " << c.nanoseconds << " ns");
    EXPECT_EQ(ticksFromClock(c.seconds, c.nanoseconds), c.ticks);
  }
  EXPECT_EQ(kLastTick / 4096, 0xffffffffffffu) << "48 bits of milliseconds";
  // Every nanosecond of a millisecond maps into it, in order, 244 or 245 of them per tick.
  std::uint64_t previous = 0;
  for (long ns = 0; ns < 1000000; ++ns) {
    const std::uint64_t tick = ticksFromClock(7, ns);
    ASSERT_EQ(tick / 4096, 7000u);
    ASSERT_EQ(tick % 4096, static_cast<std::uint64_t>(ns) * 4096 / 1000000);
    ASSERT_GE(tick, previous);
    previous = tick;
  }
}

TEST(IdentifierSequence, SeedsEachNewTickAndCountsWithinIt) {
  Sequence sequence{0, 0};
  Seeds seeds{{0x12345678u, 0xffffffffu, 0x00000000u, 0x00001fffu, 0x00002000u}};
  const struct {
    std::uint64_t now;
    std::uint64_t tick;
    std::uint32_t counter;
    std::size_t seedsUsed;
  } steps[] = {
      {1000, 1000, 0x12345678u & Sequence::kSeedMask, 1},        // new tick: seeded
      {1000, 1000, (0x12345678u & Sequence::kSeedMask) + 1, 1},  // same one: counts on
      {1001, 1001, Sequence::kSeedMask, 2},      // the guard bit is kept clear whatever the seed
      {995, 1001, Sequence::kSeedMask + 1, 2},   // clock steps back: keep the tick, count on
      {1001, 1001, Sequence::kSeedMask + 2, 2},  // back on track, same tick
      {1002, 1002, 0, 3},                        // forward again: a new seed
      {1005, 1005, 0x1fffu, 4},                  // the largest seed
      {1006, 1006, 0, 5},                        // a seed with only the guard bit set
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.now);
    sequence.advance(step.now, seeds);
    EXPECT_EQ(sequence.lastTick, step.tick);
    EXPECT_EQ(sequence.counter, step.counter);
    EXPECT_EQ(seeds.used, step.seedsUsed);
  }
}

// After any seed, at least 2^13 identifiers fit in one tick: over 400 times what one thread makes
// in a tick at full speed (under 20 at 12 ns an identifier, faster than any machine we run on).
TEST(IdentifierSequence, EverySeedLeavesRoomForFourHundredTimesAFullSpeedTick) {
  EXPECT_EQ(Sequence::kMaxCounter - Sequence::kSeedMask, std::uint32_t{1} << 13);
  EXPECT_EQ(Sequence::kMaxCounter, (std::uint32_t{1} << 14) - 1) << "the counter's 14 bits";
  EXPECT_GE(Sequence::kMaxCounter - Sequence::kSeedMask, 400u * 20u);
  Sequence sequence{0, 0};
  sequence.advance(5000, [] { return 0xffffffffu; });
  for (std::uint32_t i = 0; i < Sequence::kMaxCounter - Sequence::kSeedMask; ++i) {
    sequence.advance(5000, [] { return 0u; });
    if (sequence.lastTick != 5000) FAIL() << "borrowed after " << i << " identifiers";
  }
  EXPECT_EQ(sequence.counter, Sequence::kMaxCounter);
}

TEST(IdentifierSequence, BorrowsTheNextTickOnlyWhenTheCounterRunsOut) {
  Sequence sequence{7000, Sequence::kMaxCounter - 1};
  sequence.advance(7000, [] { return 0u; });
  EXPECT_EQ(pairOf(sequence), Pair(7000, Sequence::kMaxCounter));
  sequence.advance(6999, [] { return 0xabcdefu; });  // even with the clock behind
  EXPECT_EQ(pairOf(sequence), Pair(7001, 0xabcdefu & Sequence::kSeedMask));
  sequence.advance(7001, [] { return 0u; });  // the clock reaches the borrowed tick
  EXPECT_EQ(pairOf(sequence), Pair(7001, (0xabcdefu & Sequence::kSeedMask) + 1));
  sequence.advance(7002, [] { return 5u; });
  EXPECT_EQ(pairOf(sequence), Pair(7002, 5u));
}

// With the clock stopped, the time field moves one tick per 2^13 identifiers or more, never
// faster: a thread at full speed for a whole millisecond with a clock that does not move
// (a coarse clock, or one stepped back) runs at most a few ticks ahead, far within 1 ms.
TEST(IdentifierSequence, AStoppedClockBorrowsOneTickPerFullCounter) {
  for (const std::uint32_t seed : {0u, 0x1fffu, 0xffffffffu}) {
    SCOPED_TRACE(seed);
    Sequence sequence{0, 0};
    sequence.advance(90000, [seed] { return seed; });
    Pair previous = pairOf(sequence);
    constexpr std::uint32_t kMade = 100000;  // more than a thread makes in 1 ms at full speed
    for (std::uint32_t i = 0; i < kMade; ++i) {
      sequence.advance(90000, [seed] { return seed; });
      ASSERT_LT(previous, pairOf(sequence));
      previous = pairOf(sequence);
    }
    EXPECT_LE(sequence.lastTick - 90000, kMade / 8192 + 1);
  }
}

// Whatever the readings and seeds, every pair is strictly greater than the one before it.
TEST(IdentifierSequence, StrictlyIncreasesForAnyClockAndSeed) {
  const std::vector<std::uint64_t> clocks[] = {
      std::vector<std::uint64_t>(20000, 5000),        // stalled clock, past one full counter
      {9000, 1, 1, 0, 8999, 9000, 9001, 2, 9001},     // wild steps back and forth
      {100, 101, 102, 103, 104, 105, 106, 107, 108},  // a new tick every time
  };
  const std::uint32_t seedValues[] = {0u, 0xffffffffu, 0x9e3779b9u};
  for (const auto& readings : clocks) {
    for (const std::uint32_t seed : seedValues) {
      SCOPED_TRACE(seed);
      for (const std::uint32_t start : {0u, Sequence::kMaxCounter - 3}) {
        Sequence sequence{readings.front(), start};
        Pair previous = pairOf(sequence);
        for (std::size_t i = 0; i < readings.size(); ++i) {
          sequence.advance(readings[i], [seed] { return seed; });
          ASSERT_LE(sequence.counter, Sequence::kMaxCounter);
          ASSERT_LT(previous, pairOf(sequence)) << "step " << i;
          previous = pairOf(sequence);
        }
      }
    }
  }
}

// The layout holds no tick after kLastTick (the clock reads it from the year 10889 on): the pair
// climbs to (kLastTick, kMaxCounter) in order and stops there, never wrapping to tick 0, whether
// the clock is stopped before the end or reads past it. A child forked there has no next tick to
// leave to and goes to the end of the counter.
TEST(IdentifierSequence, StopsAtTheEndOfTheLastTickAndNeverWraps) {
  const Pair kEnd(kLastTick, Sequence::kMaxCounter);
  const struct {
    const char* name;
    Sequence start;
    std::uint64_t clock;
  } kCases[] = {
      {"clock stopped a tick before the end", {kLastTick - 1, 0}, kLastTick - 1},
      {"counter running out a tick before the end",
       {kLastTick - 1, Sequence::kMaxCounter - 2},
       kLastTick - 1},
      {"clock at the last tick", {kLastTick - 5, 17}, kLastTick},
      {"clock stepped back in the last tick", {kLastTick, 3}, kLastTick - 100},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Sequence sequence = c.start;
    Pair previous = pairOf(sequence);
    std::size_t seedsAtEnd = 0;
    Seeds seeds{std::vector<std::uint32_t>(8, 0u)};  // the lowest seed: the most counts to the end
    for (int i = 0; i < 5 * 8192; ++i) {             // two whole counters and more
      sequence.advance(c.clock, seeds);
      ASSERT_LE(sequence.lastTick, kLastTick) << "step " << i;
      ASSERT_LE(sequence.counter, Sequence::kMaxCounter) << "step " << i;
      if (previous == kEnd) {
        ASSERT_EQ(pairOf(sequence), kEnd) << "step " << i;
        ASSERT_EQ(seeds.used, seedsAtEnd) << "a seed drawn past the end";
      } else {
        ASSERT_LT(previous, pairOf(sequence)) << "step " << i;
        seedsAtEnd = seeds.used;
      }
      previous = pairOf(sequence);
    }
    EXPECT_EQ(previous, kEnd);
  }
  for (const std::uint32_t parentCounter : {0u, 0x1233u, Sequence::kMaxCounter}) {
    SCOPED_TRACE(parentCounter);
    Sequence child{kLastTick, parentCounter};
    child.leaveTick(0x1234u);
    EXPECT_EQ(pairOf(child), kEnd) << "a child in the last tick";
    child.advance(kLastTick, [] { return 0u; });
    EXPECT_EQ(pairOf(child), kEnd);
    Sequence before{kLastTick - 1, parentCounter};
    before.leaveTick(0x1234u);
    EXPECT_EQ(pairOf(before), Pair(kLastTick, 0x1234u & Sequence::kSeedMask));
  }
}

// A forked child starts from its parent's fields; after leaveTick none of its pairs may fall in
// the tick the parent was in, nor equal one of the parent's, whatever both read from the clock,
// and the child's order holds.
TEST(IdentifierSequence, AForkedChildLeavesItsParentsTick) {
  const std::uint64_t readings[] = {4000, 4000, 4000, 3990, 4001, 4001, 4002};
  for (const std::uint32_t childSeed : {0u, 0x1234u, 0xffffffffu}) {
    SCOPED_TRACE(childSeed);
    for (const std::uint32_t parentCounter : {0u, 0x1233u, Sequence::kMaxCounter}) {
      Sequence parent{4000, parentCounter};
      Sequence child = parent;
      child.leaveTick(childSeed);
      EXPECT_LT(pairOf(parent), pairOf(child));
      EXPECT_EQ(child.lastTick, 4001u);
      EXPECT_LE(child.counter, Sequence::kSeedMask);
      std::set<Pair> parentPairs{pairOf(parent)};
      Pair previous = pairOf(child);
      for (const std::uint64_t now : readings) {
        if (parent.lastTick == 4000) {
          parent.advance(now, [] { return 0x1233u; });
          if (parent.lastTick == 4000) parentPairs.insert(pairOf(parent));
        }
        child.advance(now, [childSeed] { return childSeed; });
        ASSERT_LT(previous, pairOf(child));
        previous = pairOf(child);
        EXPECT_NE(child.lastTick, 4000u) << "the child stayed in its parent's tick";
        EXPECT_EQ(parentPairs.count(pairOf(child)), 0u);
      }
    }
  }
}

}  // namespace

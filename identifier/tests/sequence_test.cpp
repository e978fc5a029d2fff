// The ordering fields of identifiers, driven with clock readings that a real clock rarely gives
// (steps back, long stalls inside one millisecond, the catch-up after a borrowed millisecond)
// and with chosen seeds.
#include "sequence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace {

using quillnote::detail::Sequence;
using Pair = std::pair<std::uint64_t, std::uint32_t>;

Pair pairOf(const Sequence& s) { return {s.lastMillis, s.counter}; }

// Hands out the given seeds in turn and counts how many were asked for.
struct Seeds {
  std::vector<std::uint32_t> values;
  std::size_t used = 0;
  std::uint32_t operator()() { return values.at(used++); }
};

TEST(IdentifierSequence, SeedsEachNewMillisecondAndCountsWithinIt) {
  Sequence sequence{0, 0};
  Seeds seeds{{0x12345678u, 0xffffffffu, 0x00000000u, 0x01ffffffu, 0x02000000u}};
  const struct {
    std::uint64_t now;
    std::uint64_t millis;
    std::uint32_t counter;
    std::size_t seedsUsed;
  } steps[] = {
      {1000, 1000, 0x12345678u & Sequence::kSeedMask, 1},        // new millisecond: seeded
      {1000, 1000, (0x12345678u & Sequence::kSeedMask) + 1, 1},  // same one: counts on
      {1001, 1001, Sequence::kSeedMask, 2},      // the guard bit is kept clear whatever the seed
      {995, 1001, Sequence::kSeedMask + 1, 2},   // clock steps back: keep the ms, count on
      {1001, 1001, Sequence::kSeedMask + 2, 2},  // back on track, same millisecond
      {1002, 1002, 0, 3},                        // forward again: a new seed
      {1005, 1005, 0x01ffffffu, 4},              // the largest seed
      {1006, 1006, 0, 5},                        // a seed with only the guard bit set
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.now);
    sequence.advance(step.now, seeds);
    EXPECT_EQ(sequence.lastMillis, step.millis);
    EXPECT_EQ(sequence.counter, step.counter);
    EXPECT_EQ(seeds.used, step.seedsUsed);
  }
}

// After any seed, at least 2^25 identifiers fit in one millisecond: 100 times what one thread
// makes per millisecond at full speed (under 30,000 on the machines we run on) with room over.
TEST(IdentifierSequence, EverySeedLeavesRoomForAHundredTimesAFullSpeedMillisecond) {
  EXPECT_EQ(Sequence::kMaxCounter - Sequence::kSeedMask, std::uint32_t{1} << 25);
  EXPECT_GE(Sequence::kMaxCounter - Sequence::kSeedMask, 100u * 30000u);
  Sequence sequence{0, 0};
  sequence.advance(5000, [] { return 0xffffffffu; });
  for (std::uint32_t i = 0; i < Sequence::kMaxCounter - Sequence::kSeedMask; ++i) {
    sequence.advance(5000, [] { return 0u; });
    if (sequence.lastMillis != 5000) FAIL() << "borrowed after " << i << " identifiers";
  }
  EXPECT_EQ(sequence.counter, Sequence::kMaxCounter);
}

TEST(IdentifierSequence, BorrowsTheNextMillisecondOnlyWhenTheCounterRunsOut) {
  Sequence sequence{7000, Sequence::kMaxCounter - 1};
  sequence.advance(7000, [] { return 0u; });
  EXPECT_EQ(pairOf(sequence), Pair(7000, Sequence::kMaxCounter));
  sequence.advance(6999, [] { return 0xabcdefu; });  // even with the clock behind
  EXPECT_EQ(pairOf(sequence), Pair(7001, 0xabcdefu));
  sequence.advance(7001, [] { return 0u; });  // the clock reaches the borrowed millisecond
  EXPECT_EQ(pairOf(sequence), Pair(7001, 0xabcdefu + 1));
  sequence.advance(7002, [] { return 5u; });
  EXPECT_EQ(pairOf(sequence), Pair(7002, 5u));
}

// Whatever the readings and seeds, every pair is strictly greater than the one before it.
TEST(IdentifierSequence, StrictlyIncreasesForAnyClockAndSeed) {
  const std::vector<std::uint64_t> clocks[] = {
      std::vector<std::uint64_t>(5000, 5000),         // stalled clock
      {9000, 1, 1, 0, 8999, 9000, 9001, 2, 9001},     // wild steps back and forth
      {100, 101, 102, 103, 104, 105, 106, 107, 108},  // a new millisecond every time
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

// A forked child starts from its parent's fields; after leaveMillisecond none of its pairs may
// equal one of the parent's, whatever both read from the clock, and the child's order holds.
TEST(IdentifierSequence, AForkedChildNeverSharesAPairWithItsParent) {
  const std::uint64_t readings[] = {4000, 4000, 4000, 3990, 4001, 4001, 4002};
  for (const std::uint32_t childSeed : {0u, 0x1234u, 0xffffffffu}) {
    SCOPED_TRACE(childSeed);
    Sequence parent{0, 0};
    parent.advance(4000, [] { return 0x1233u; });
    Sequence child = parent;
    child.leaveMillisecond(childSeed);
    EXPECT_LT(pairOf(parent), pairOf(child));
    std::set<Pair> parentPairs{pairOf(parent)};
    Pair previous = pairOf(child);
    for (const std::uint64_t now : readings) {
      parent.advance(now, [] { return 0x1233u; });  // the same seeds as the child's, on purpose
      parentPairs.insert(pairOf(parent));
      child.advance(now, [childSeed] { return childSeed; });
      ASSERT_LT(previous, pairOf(child));
      previous = pairOf(child);
      EXPECT_NE(child.lastMillis, 4000u) << "the child stayed in its parent's millisecond";
    }
  }
}

}  // namespace

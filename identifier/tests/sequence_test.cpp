// The ordering fields of identifiers, driven with clock readings that a real clock rarely gives:
// steps back, long stalls inside one millisecond, and the catch-up after a borrowed millisecond.
#include "sequence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using quillnote::detail::Sequence;

std::pair<std::uint64_t, std::uint32_t> pairOf(const Sequence& s) {
  return {s.lastMillis, s.counter};
}

TEST(IdentifierSequence, FollowsTheClockAndCountsWithinAMillisecond) {
  Sequence sequence{0, 0};
  const struct {
    std::uint64_t now;
    std::uint64_t millis;
    std::uint32_t counter;
  } steps[] = {
      {1000, 1000, 0}, {1000, 1000, 1}, {1001, 1001, 0},  // forward, same ms, forward
      {995, 1001, 1},                                     // clock steps back: counter moves on
      {1001, 1001, 2}, {1002, 1002, 0},                   // back on track
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.now);
    sequence.advance(step.now);
    EXPECT_EQ(sequence.lastMillis, step.millis);
    EXPECT_EQ(sequence.counter, step.counter);
  }
}

// Whatever the readings, every pair is strictly greater than the one before it.
TEST(IdentifierSequence, StrictlyIncreasesForAnyClock) {
  const std::vector<std::uint64_t> clocks[] = {
      std::vector<std::uint64_t>(3 * Sequence::kMaxCounter, 5000),  // stalled clock: borrows
      {9000, 1, 1, 0, 8999, 9000, 9001, 2},                         // wild steps back and forth
  };
  for (const auto& readings : clocks) {
    Sequence sequence{0, 0};
    std::pair<std::uint64_t, std::uint32_t> previous{0, 0};
    bool first = true;
    for (std::size_t i = 0; i < readings.size(); ++i) {
      sequence.advance(readings[i]);
      ASSERT_LE(sequence.counter, Sequence::kMaxCounter);
      if (!first) {
        ASSERT_LT(previous, pairOf(sequence)) << "step " << i;
      }
      previous = pairOf(sequence);
      first = false;
    }
  }
}

TEST(IdentifierSequence, BorrowsTheNextMillisecondWhenTheCounterRunsOut) {
  Sequence sequence{0, 0};
  sequence.advance(7000);
  for (std::uint32_t i = 0; i < Sequence::kMaxCounter; ++i) sequence.advance(7000);
  EXPECT_EQ(pairOf(sequence), std::make_pair(std::uint64_t{7000}, Sequence::kMaxCounter));
  sequence.advance(7000);
  EXPECT_EQ(pairOf(sequence), std::make_pair(std::uint64_t{7001}, 0u));
  sequence.advance(7001);  // the clock reaches the borrowed millisecond: keep counting
  EXPECT_EQ(pairOf(sequence), std::make_pair(std::uint64_t{7001}, 1u));
  sequence.advance(7002);
  EXPECT_EQ(pairOf(sequence), std::make_pair(std::uint64_t{7002}, 0u));
}

}  // namespace

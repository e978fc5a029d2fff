// 1.1's time and counter fields (see generator.cpp beside it): the benchmarks' "before".
#ifndef QUILLNOTE_BENCHMARKS_BEFORE_SEQUENCE_H
#define QUILLNOTE_BENCHMARKS_BEFORE_SEQUENCE_H

#include <cstdint>

namespace quillnote {
namespace before {

// (millisecond, counter) of the last identifier of a thread: a dedicated counter seeded afresh
// at each new millisecond. Each advance() yields a pair strictly greater than the one before,
// whatever the clock says: within one millisecond, or when the clock steps back, the counter
// moves on; only when it runs out is the next millisecond borrowed (with a new seed).
//
// The seed keeps the counter's top bit clear, so at least 2^25 identifiers (about 33 million)
// follow every seed before the counter runs out: a thread at full speed (some 30,000 a
// millisecond) never borrows, and the time field stays honest.
struct Sequence {
  static constexpr unsigned kCounterBits = 26;
  static constexpr std::uint32_t kMaxCounter = (std::uint32_t{1} << kCounterBits) - 1;
  static constexpr std::uint32_t kSeedMask = kMaxCounter >> 1;  // the rollover guard bit clear

  std::uint64_t lastMillis;
  std::uint32_t counter;

  // `seed()` is called only when a new seed is needed and returns random bits (the low 25 used).
  template <class SeedSource>
  void advance(std::uint64_t nowMillis, SeedSource&& seed) {
    if (nowMillis > lastMillis) {
      lastMillis = nowMillis;
    } else if (counter < kMaxCounter) {
      ++counter;
      return;
    } else {
      ++lastMillis;  // the counter ran out: borrow the next millisecond
    }
    counter = seed() & kSeedMask;  // a new millisecond, a new seed
  }

  // A forked child leaves the millisecond its parent is in: it takes the next one with a seed
  // of its own, so none of its identifiers can share time and counter with the parent's, and
  // its order still holds.
  void leaveMillisecond(std::uint32_t seed) {
    lastMillis += 1;
    counter = seed & kSeedMask;
  }
};

}  // namespace before
}  // namespace quillnote

#endif  // QUILLNOTE_BENCHMARKS_BEFORE_SEQUENCE_H

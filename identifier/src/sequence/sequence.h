// The time and counter fields of one thread's identifiers. Internal to the identifier library;
// pure and header-only, so that its tests drive it with any clock reading and any seed.
// The layout these fields fill, and the figures that follow from it, are in docs/DESIGN.md.
#ifndef QUILLNOTE_IDENTIFIER_SEQUENCE_H
#define QUILLNOTE_IDENTIFIER_SEQUENCE_H

#include <cstddef>
#include <cstdint>

namespace quillnote {
namespace detail {

// Keystream bytes an identifier spends on its fresh bits (48, the low bits of rand_b), and a new
// counter seed (13 bits used): the generator draws them, this unit only says how many.
constexpr std::size_t kFreshBytes = 6;
constexpr std::size_t kSeedBytes = 2;

// Time is counted in ticks of 1/4096 ms (about 244 ns): the 48 bits of Unix milliseconds and,
// below them, the 12 bits of sub-millisecond time of RFC 9562 section 6.2, Method 3.
constexpr unsigned kSubMillisecondBits = 12;
constexpr std::uint64_t kTicksPerMillisecond = std::uint64_t{1} << kSubMillisecondBits;
constexpr unsigned kTickBits = 48 + kSubMillisecondBits;
constexpr std::uint64_t kLastTick = (std::uint64_t{1} << kTickBits) - 1;  // in the year 10889

// The tick of a CLOCK_REALTIME reading (0 <= nanoseconds < 10^9): rounded down, 0 before the
// epoch, kLastTick beyond the last one the layout holds.
constexpr std::uint64_t ticksFromClock(std::int64_t seconds, long nanoseconds) {
  constexpr std::uint64_t kTicksPerSecond = 1000 * kTicksPerMillisecond;
  if (seconds < 0) return 0;
  if (static_cast<std::uint64_t>(seconds) > kLastTick / kTicksPerSecond) return kLastTick;
  // ns * 4096 / 10^6 without rounding twice: 4096 / 10^6 = 512 / 125000, exact.
  const std::uint64_t ticks = static_cast<std::uint64_t>(seconds) * kTicksPerSecond +
                              static_cast<std::uint64_t>(nanoseconds) * 512u / 125000u;
  return ticks < kLastTick ? ticks : kLastTick;
}

// (tick, counter) of the last identifier of a thread: a dedicated counter seeded afresh at each
// new tick (RFC 9562 section 6.2, Method 1 beside Method 3). Each advance() yields a pair strictly
// greater than the one before, whatever the clock says: within one tick, or when the clock steps
// back, the counter moves on; only when it runs out is the next tick borrowed (with a new seed).
// There is no tick after kLastTick: there the pair stops at (kLastTick, kMaxCounter), and later
// pairs equal it (never smaller, never wrapped to tick 0); the fresh bits still tell them apart.
//
// The seed keeps the counter's top bit clear (the rollover guard), so at least 2^13 = 8,192
// identifiers follow every seed before the counter runs out, far more than a thread makes in a
// tick (docs/DESIGN.md has the figures): it never borrows, and the time field stays honest. Even
// with the clock stopped it borrows one tick (244 ns) per 8,192 identifiers, far slower than time
// passes.
//
// Constant-initialisable and trivially destructible: it lives in an initial-exec thread_local,
// which must run no initialiser and need no guard. Not synchronised: one thread's.
struct Sequence {
  static constexpr unsigned kCounterBits = 14;
  static constexpr std::uint32_t kMaxCounter = (std::uint32_t{1} << kCounterBits) - 1;
  static constexpr std::uint32_t kSeedMask = kMaxCounter >> 1;  // the rollover guard bit clear

  std::uint64_t lastTick;
  std::uint32_t counter;

  // One identifier's fields, from one clock reading. `seed()` is called only when a new seed is
  // needed and returns random bits (the low 13 used).
  template <class SeedSource>
  void advance(std::uint64_t nowTicks, SeedSource&& seed) {
    if (nowTicks > lastTick) {
      lastTick = nowTicks;
    } else if (counter < kMaxCounter) {
      ++counter;
      return;
    } else if (lastTick < kLastTick) {
      ++lastTick;  // the counter ran out: borrow the next tick
    } else {
      return;  // the last tick's counter ran out: the pair stays at its end
    }
    counter = static_cast<std::uint32_t>(seed()) & kSeedMask;  // a new tick, a new seed
  }

  // A forked child leaves the tick its parent is in: it takes the next one with a seed of its
  // own, so none of its identifiers shares a tick with the parent's identifiers made so far,
  // and its own order holds. (Once the parent reaches the child's tick, both count from
  // independent seeds, as any two generators do.) In the last tick there is no next one: the
  // child goes to the end of its counter, which no pair of its parent's exceeds.
  void leaveTick(std::uint32_t seed) {
    if (lastTick == kLastTick) {
      counter = kMaxCounter;
      return;
    }
    lastTick += 1;
    counter = seed & kSeedMask;
  }
};

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_IDENTIFIER_SEQUENCE_H

// The time and counter fields of one thread's identifiers. Internal to the identifier library;
// header-only so that its tests can drive it with any clock reading.
#ifndef QUILLNOTE_IDENTIFIER_SEQUENCE_H
#define QUILLNOTE_IDENTIFIER_SEQUENCE_H

#include <cstdint>

namespace quillnote {
namespace detail {

// (millisecond, counter) of the last identifier of a thread. Each advance() yields a pair that
// is strictly greater than the one before, whatever the clock says: within one millisecond, or
// when the clock steps back, the counter moves on; when the 12-bit counter runs out the
// timestamp is borrowed from the next millisecond, and the clock catches up later.
struct Sequence {
  static constexpr std::uint32_t kMaxCounter = 0xfff;

  std::uint64_t lastMillis;
  std::uint32_t counter;

  void advance(std::uint64_t nowMillis) {
    if (nowMillis > lastMillis) {
      lastMillis = nowMillis;
      counter = 0;
    } else if (++counter > kMaxCounter) {
      ++lastMillis;
      counter = 0;
    }
  }
};

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_IDENTIFIER_SEQUENCE_H

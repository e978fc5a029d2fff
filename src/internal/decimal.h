// The library's one decimal writer, for the numbers of a record (priority, delivery mode) as
// the printers and the field walk give them out: whatever the stream's flags or the locale say.
// Written out by hand rather than with std::to_chars, whose digit table would otherwise be
// exported from the library as a unique symbol of the standard library's. Internal to the
// message library.
#ifndef QUILLNOTE_INTERNAL_DECIMAL_H
#define QUILLNOTE_INTERNAL_DECIMAL_H

#include <cstddef>
#include <cstdint>

namespace quillnote {
namespace detail {

// Room for any 64-bit value in decimal with its sign.
constexpr std::size_t kDecimalRoom = 20;

// Writes `value` in decimal into the characters that end at `end` ("-" for a negative number,
// no leading zeros) and returns the first one; at most kDecimalRoom characters before `end`.
inline char* writeDecimal(std::int64_t value, char* end) noexcept {
  std::uint64_t magnitude =
      value < 0 ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--end = '-';
  return end;
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_DECIMAL_H

// The byte check behind the validators: whether every byte of a text lies in 0x21..0x7F.
// Internal to the message library; header-only and inline so that the unit tests can hold each
// path against a plain reference directly, for every length and position.
#ifndef QUILLNOTE_INTERNAL_BYTE_CHECK_H
#define QUILLNOTE_INTERNAL_BYTE_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillnote {
namespace detail {

// Whether one byte may stand in a type or a topic: 0x21..0x7F. The word and SSE2 paths below test
// the same range many bytes at a time.
inline bool isAllowedByte(unsigned char byte) { return byte >= 0x21 && byte <= 0x7f; }

// The offset of the first byte outside 0x21..0x7F, or `size` if there is none. Byte by byte: it
// runs only on a text the fast check below has already failed.
inline std::size_t firstDisallowedByte(const unsigned char* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size && isAllowedByte(data[i])) ++i;
  return i;
}

// True when every byte of [data, data + size) lies in 0x21..0x7F, tested eight bytes at a time.
// For a byte b below 0x80, b + 0x5F sets bit 7 exactly when b >= 0x21, and since b & 0x7F plus
// 0x5F stays below 0x100 no lane carries into the next. The loop has no early exit: the
// verdict is the same whichever byte fails first, and a branch-free loop vectorises.
inline bool allBytesAllowedByWords(const unsigned char* data, std::size_t size) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  constexpr std::uint64_t kAdd = 0x5f5f5f5f5f5f5f5full;
  std::uint64_t bad = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    const std::uint64_t atLeast0x21 = ((word & kLow7) + kAdd) & kHigh;
    const std::uint64_t below0x80 = ~word & kHigh;
    bad |= (atLeast0x21 & below0x80) ^ kHigh;
  }
  for (; i < size; ++i) bad |= static_cast<std::uint64_t>(!isAllowedByte(data[i]));
  return bad == 0;
}

// Sixteen bytes per step where SSE2 is there (every x86-64): as signed bytes, exactly 0x21..0x7F
// compare greater than 0x20, since 0x80..0xFF are negative. The last, partial block is covered
// by one more load that ends at the last byte and overlaps the one before; nothing outside the
// text is read. Shorter texts take the word loop.
inline bool allBytesAllowed(const unsigned char* data, std::size_t size) {
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i space = _mm_set1_epi8(0x20);
    auto load = [data](std::size_t at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    };
    // Four independent blocks per step, so the compares do not wait on one another.
    __m128i a = _mm_cmpgt_epi8(load(size - 16), space);
    __m128i b = a, c = a, d = a;
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64) {
      a = _mm_and_si128(a, _mm_cmpgt_epi8(load(i), space));
      b = _mm_and_si128(b, _mm_cmpgt_epi8(load(i + 16), space));
      c = _mm_and_si128(c, _mm_cmpgt_epi8(load(i + 32), space));
      d = _mm_and_si128(d, _mm_cmpgt_epi8(load(i + 48), space));
    }
    for (; i + 16 <= size; i += 16) a = _mm_and_si128(a, _mm_cmpgt_epi8(load(i), space));
    const __m128i allowed = _mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d));
    return _mm_movemask_epi8(allowed) == 0xffff;
  }
#endif
  return allBytesAllowedByWords(data, size);
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_BYTE_CHECK_H

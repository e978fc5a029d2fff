// The one byte scanner of the message library: whether the bytes of a text all belong to a class
// (a range of ASCII bytes, less up to two of them), and where the first that does not stands.
// Every caller that tests bytes by the block uses it: the validators' byte check, the
// header-safe codec, the printer's escaper and the strict check.
//
// Each path sits beside the plain reference it must agree with (byBytes): eight bytes at a time
// (byWords, every processor) and sixteen (bySse2). One dispatch rule, fixed at compile time:
// SSE2 where the target has it (every x86-64, where it is the baseline), words elsewhere; no
// processor test at run time, since nothing is gained past SSE2 for texts this short.
//
// Pure, header-only and inline, so that the unit tests hold each path against the reference for
// every length and position, and the callers' constants fold in. Reads only [data, data + size);
// never fails. Internal to the message library.
#ifndef QUILLNOTE_INTERNAL_SCAN_H
#define QUILLNOTE_INTERNAL_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUILLNOTE_SCAN_SSE2 1
#endif

namespace quillnote {
namespace detail {
namespace scan {

// The bytes kLow..kHigh but kOut1 and kOut2 (0, outside every class, stands for none). The range
// stays within 1..0x7F, where a signed compare of a byte is exact: 0x80..0xFF are negative.
template <unsigned char kLow, unsigned char kHigh, unsigned char kOut1 = 0, unsigned char kOut2 = 0>
struct ByteClass {
  static_assert(kLow >= 1 && kLow <= kHigh && kHigh <= 0x7f, "an ASCII range above NUL");
  static constexpr unsigned char low = kLow;
  static constexpr unsigned char high = kHigh;
  static constexpr unsigned char out1 = kOut1;
  static constexpr unsigned char out2 = kOut2;

  // The reference every path agrees with.
  static constexpr bool holds(unsigned char byte) {
    return byte >= kLow && byte <= kHigh && byte != kOut1 && byte != kOut2;
  }
};

// ---- The reference: one byte at a time.

template <class Class>
inline std::size_t firstOutsideByBytes(const unsigned char* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size && Class::holds(data[i])) ++i;
  return i;
}

template <class Class>
inline bool allInByBytes(const unsigned char* data, std::size_t size) {
  return firstOutsideByBytes<Class>(data, size) == size;
}

// ---- Eight bytes at a time.

// Bit 7 of each byte of the word that is outside the class, and no other bit. Every test is
// exact byte by byte: the low seven bits are added apart from bit 7, so no byte carries into the
// next, and a set bit is a byte outside wherever it stands (its position is exact).
template <class Class>
inline std::uint64_t outsideBits(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t low7 = word & kLow7;
  // Bit 7 set when the byte is 0x80 or above, or its low seven bits exceed `high`.
  const std::uint64_t above = (low7 + kOnes * (0x7f - Class::high)) | word;
  // Bit 7 clear when the byte is below 0x80 and below `low`.
  const std::uint64_t notBelow = (low7 + kOnes * (0x80 - Class::low)) | word;
  std::uint64_t outside = (above | ~notBelow) & kHigh;
  // Bit 7 clear exactly where the byte equals the one given.
  const auto differs = [&](unsigned char byte) {
    const std::uint64_t x = word ^ (kOnes * byte);
    return ((x & kLow7) + kLow7) | x;
  };
  if (Class::out1 != 0) outside |= ~differs(Class::out1) & kHigh;
  if (Class::out2 != 0) outside |= ~differs(Class::out2) & kHigh;
  return outside;
}

inline std::uint64_t loadWord(const unsigned char* data) {
  std::uint64_t word;
  std::memcpy(&word, data, sizeof word);
  return word;
}

// The offset within a word of the lowest byte whose bit 7 is set in `bits` (not 0), in memory
// order.
inline std::size_t firstMarkedByte(std::uint64_t bits) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return static_cast<std::size_t>(__builtin_clzll(bits)) / 8;
#else
  return static_cast<std::size_t>(__builtin_ctzll(bits)) / 8;
#endif
}

// No early exit: the verdict is the same whichever byte fails, and a branch-free loop
// vectorises. The last word ends at the last byte and overlaps the one before.
template <class Class>
inline bool allInByWords(const unsigned char* data, std::size_t size) {
  if (size < 8) return allInByBytes<Class>(data, size);
  std::uint64_t outside = outsideBits<Class>(loadWord(data + size - 8));
  for (std::size_t i = 0; i + 8 <= size; i += 8) outside |= outsideBits<Class>(loadWord(data + i));
  return outside == 0;
}

template <class Class>
inline std::size_t firstOutsideByWords(const unsigned char* data, std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const std::uint64_t outside = outsideBits<Class>(loadWord(data + i));
    if (outside != 0) return i + firstMarkedByte(outside);
  }
  return i + firstOutsideByBytes<Class>(data + i, size - i);
}

#if defined(QUILLNOTE_SCAN_SSE2)
// ---- Sixteen bytes at a time.

inline __m128i loadBlock(const unsigned char* data) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
}

// All ones in each lane of the block whose byte is in the class.
template <class Class>
inline __m128i insideLanes(__m128i bytes) {
  __m128i inside = _mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(Class::low - 1)));
  if (Class::high < 0x7f)
    inside = _mm_and_si128(
        inside, _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(Class::high + 1))));
  if (Class::out1 != 0)
    inside = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(Class::out1))),
                              inside);
  if (Class::out2 != 0)
    inside = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(Class::out2))),
                              inside);
  return inside;
}

// Bit i set when lane i of the block is outside the class.
template <class Class>
inline unsigned outsideLanes(__m128i bytes) {
  return static_cast<unsigned>(_mm_movemask_epi8(insideLanes<Class>(bytes))) ^ 0xffffu;
}

// Four independent blocks a step, so that the compares do not wait on one another; the last,
// partial block is one more load that ends at the last byte. Shorter texts take the words.
template <class Class>
inline bool allInBySse2(const unsigned char* data, std::size_t size) {
  if (size < 16) return allInByWords<Class>(data, size);
  __m128i a = insideLanes<Class>(loadBlock(data + size - 16));
  __m128i b = a, c = a, d = a;
  std::size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    a = _mm_and_si128(a, insideLanes<Class>(loadBlock(data + i)));
    b = _mm_and_si128(b, insideLanes<Class>(loadBlock(data + i + 16)));
    c = _mm_and_si128(c, insideLanes<Class>(loadBlock(data + i + 32)));
    d = _mm_and_si128(d, insideLanes<Class>(loadBlock(data + i + 48)));
  }
  for (; i + 16 <= size; i += 16) a = _mm_and_si128(a, insideLanes<Class>(loadBlock(data + i)));
  const __m128i inside = _mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d));
  return _mm_movemask_epi8(inside) == 0xffff;
}

// Four blocks a step with one exit test for all four, then block by block; the last, partial
// block overlaps the one before (its lanes before `i` passed already).
template <class Class>
inline std::size_t firstOutsideBySse2(const unsigned char* data, std::size_t size) {
  if (size < 16) return firstOutsideByWords<Class>(data, size);
  std::size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    const __m128i a = insideLanes<Class>(loadBlock(data + i));
    const __m128i b = insideLanes<Class>(loadBlock(data + i + 16));
    const __m128i c = insideLanes<Class>(loadBlock(data + i + 32));
    const __m128i d = insideLanes<Class>(loadBlock(data + i + 48));
    const __m128i all = _mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d));
    if (_mm_movemask_epi8(all) != 0xffff) break;  // the blocks below find the byte
  }
  for (; i + 16 <= size; i += 16) {
    const unsigned outside = outsideLanes<Class>(loadBlock(data + i));
    if (outside != 0) return i + static_cast<std::size_t>(__builtin_ctz(outside));
  }
  if (i == size) return size;
  const unsigned outside = outsideLanes<Class>(loadBlock(data + size - 16));
  if (outside == 0) return size;
  return size - 16 + static_cast<std::size_t>(__builtin_ctz(outside));
}
#endif

// ---- The dispatch: the one rule above.

template <class Class>
inline bool allIn(const unsigned char* data, std::size_t size) {
#if defined(QUILLNOTE_SCAN_SSE2)
  return allInBySse2<Class>(data, size);
#else
  return allInByWords<Class>(data, size);
#endif
}

template <class Class>
inline std::size_t firstOutside(const unsigned char* data, std::size_t size) {
#if defined(QUILLNOTE_SCAN_SSE2)
  return firstOutsideBySse2<Class>(data, size);
#else
  return firstOutsideByWords<Class>(data, size);
#endif
}

}  // namespace scan
}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_SCAN_H

// The identifier's 128 bits and their canonical text. Internal to the identifier library; pure
// and header-only, so that its tests compare every formatter with a plain reference.
// The layout is stated, with its figures, in docs/DESIGN.md.
#ifndef QUILLNOTE_IDENTIFIER_TEXT_H
#define QUILLNOTE_IDENTIFIER_TEXT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sequence/sequence.h"
#include "text/canonical_text.h"

#if defined(__x86_64__)  // the SSSE3 path moves 64-bit words into its register
#include <cpuid.h>
#include <tmmintrin.h>
#define QUILLNOTE_IDENTIFIER_X86 1
#endif

namespace quillnote {
namespace detail {

// The identifier as two words, most significant first: high holds bytes 0..7, low 8..15.
struct IdentifierBits {
  std::uint64_t high;
  std::uint64_t low;
};

// 48 bits of Unix milliseconds, version 0111, 12 bits of sub-millisecond time, variant 10,
// 14 bits of counter, 48 fresh bits (the low 48 of `fresh`).
constexpr IdentifierBits layOut(const Sequence& sequence, std::uint64_t fresh) {
  const std::uint64_t tick = sequence.lastTick;  // bits above the 60 fall off the top
  return {(tick >> kSubMillisecondBits) << 16 | 0x7000u | (tick & (kTicksPerMillisecond - 1)),
          std::uint64_t{0x8000} << 48 |
              std::uint64_t{sequence.counter & Sequence::kMaxCounter} << 48 |
              (fresh & 0xffffffffffffu)};
}

// Every formatter writes the 36 characters of the canonical text of `bits` into out[0..36):
// lowercase hexadecimal, hyphens at 8, 13, 18 and 23. They differ only in speed.

struct HexPairs {
  char digits[512]{};
  constexpr HexPairs() {
    for (std::size_t i = 0; i < 256; ++i) {
      digits[2 * i] = "0123456789abcdef"[i >> 4];
      digits[2 * i + 1] = "0123456789abcdef"[i & 15];
    }
  }
};
inline constexpr HexPairs kHexPairs{};

// Two characters per byte from a 512-byte table: for processors without SSSE3.
inline void formatWithTable(char* out, IdentifierBits bits) {
  char* cursor = out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *cursor++ = '-';
    const std::uint64_t word = i < 8 ? bits.high : bits.low;
    const auto byte = static_cast<unsigned char>(word >> (56 - 8 * (i % 8)));
    std::memcpy(cursor, &kHexPairs.digits[2 * std::size_t{byte}], 2);
    cursor += 2;
  }
}

#if defined(QUILLNOTE_IDENTIFIER_X86)
// All 32 digits at once: each nibble indexes the 16 digit characters with one pshufb, and two
// more shuffles put the digits in place around the hyphens.
__attribute__((target("ssse3"))) inline void formatWithSsse3(char* out, IdentifierBits bits) {
  // Byte i of the register is byte i of the identifier. Moved from the general registers
  // directly: through memory, the 16-byte load would stall on the two 8-byte stores before it.
  const __m128i bytes =
      _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(__builtin_bswap64(bits.high))),
                         _mm_cvtsi64_si128(static_cast<long long>(__builtin_bswap64(bits.low))));
  const __m128i nibble = _mm_set1_epi8(0x0f);
  const __m128i digits =
      _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f');
  const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
  const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(bytes, nibble));
  const __m128i first = _mm_unpacklo_epi8(high, low);   // the digits of bytes 0..7
  const __m128i second = _mm_unpackhi_epi8(high, low);  // the digits of bytes 8..15
  const char z = static_cast<char>(0x80);               // pshufb writes 0 there: a hyphen goes
  const __m128i hyphens0 = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, '-', 0, 0, 0, 0, '-', 0, 0);
  const __m128i hyphens1 = _mm_setr_epi8(0, 0, '-', 0, 0, 0, 0, '-', 0, 0, 0, 0, 0, 0, 0, 0);
  // out[0..16): digits 0..7, '-', 8..11, '-', 12..13 of the first half.
  const __m128i out0 = _mm_or_si128(
      _mm_shuffle_epi8(first, _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, z, 8, 9, 10, 11, z, 12, 13)),
      hyphens0);
  // out[16..32): digits 14..15 of the first half, '-', 0..3 of the second, '-', its 4..11.
  const __m128i out1 = _mm_or_si128(
      _mm_or_si128(
          _mm_shuffle_epi8(first, _mm_setr_epi8(14, 15, z, z, z, z, z, z, z, z, z, z, z, z, z, z)),
          _mm_shuffle_epi8(second,
                           _mm_setr_epi8(z, z, z, 0, 1, 2, 3, z, 4, 5, 6, 7, 8, 9, 10, 11))),
      hyphens1);
  // out[32..36): digits 12..15 of the second half.
  const int out2 = _mm_cvtsi128_si32(_mm_srli_si128(second, 12));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), out0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), out1);
  std::memcpy(out + 32, &out2, 4);
}

// Whether this processor runs SSSE3 (CPUID leaf 1, ECX bit 9).
inline bool processorHasSsse3() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSSE3) != 0;
}
#endif

enum class Formatter : int { undecided = 0, table = 1, ssse3 = 2 };

// Chosen at the process's first identifier: an atomic rather than a function-local static, so
// that no guard is taken (a fork or a signal may come at any moment) and every thread that
// races to choose stores the same answer.
inline std::atomic<int> gFormatter{0};

inline Formatter chosenFormatter() {
#if defined(__SSSE3__)
  return Formatter::ssse3;  // the target guarantees it
#elif defined(QUILLNOTE_IDENTIFIER_X86)
  int choice = gFormatter.load(std::memory_order_relaxed);
  if (choice == 0) {
    choice = static_cast<int>(processorHasSsse3() ? Formatter::ssse3 : Formatter::table);
    gFormatter.store(choice, std::memory_order_relaxed);
  }
  return static_cast<Formatter>(choice);
#else
  return Formatter::table;
#endif
}

// The canonical text of the identifier of these fields into out[0..36).
inline void writeIdentifier(char* out, const Sequence& sequence, std::uint64_t fresh) {
  const IdentifierBits bits = layOut(sequence, fresh);
#if defined(QUILLNOTE_IDENTIFIER_X86)
  if (chosenFormatter() == Formatter::ssse3) {
    formatWithSsse3(out, bits);
    return;
  }
#endif
  formatWithTable(out, bits);
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_IDENTIFIER_TEXT_H

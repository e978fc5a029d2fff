// The canonical text of an identifier, owned here and used by both libraries: its length, which
// byte each position may hold (lowercase hexadecimal, hyphens at 8, 13, 18 and 23), how far a
// text follows that form, and the two reserved texts of that form (all zeros, all f) that name
// no identifier a generator makes.
//
// Header-only and private: the identifier library's sources and the message library's checks
// (validateIdentifier, setField, validateStrict) include it, so there is one rule and each
// caller inlines it where a record's three identifiers are checked. Pure: reads at most the first
// 36 bytes of a text, never fails. The fast paths sit beside the plain reference they must agree
// with: SSE2 (every x86-64) by sixteen bytes, else eight at a time.
#ifndef QUILLNOTE_IDENTIFIER_CANONICAL_TEXT_H
#define QUILLNOTE_IDENTIFIER_CANONICAL_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillnote {
namespace detail {

constexpr std::size_t kIdentifierLength = 36;

// The reserved texts of canonical form: the nil and the max identifier (RFC 9562, 5.9 and 5.10).
constexpr char kNilIdentifierText[] = "00000000-0000-0000-0000-000000000000";
constexpr char kMaxIdentifierText[] = "ffffffff-ffff-ffff-ffff-ffffffffffff";

inline bool isHyphenPosition(std::size_t position) {
  return position == 8 || position == 13 || position == 18 || position == 23;
}

// The reference: whether canonical text may hold `byte` at `position` (below 36).
inline bool fitsCanonical(std::size_t position, unsigned char byte) {
  if (isHyphenPosition(position)) return byte == '-';
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
}

// The reference: how many bytes from the start follow canonical form, at most 36.
inline std::size_t canonicalPrefixByBytes(const char* data, std::size_t size) {
  const std::size_t end = size < kIdentifierLength ? size : kIdentifierLength;
  std::size_t i = 0;
  while (i < end && fitsCanonical(i, static_cast<unsigned char>(data[i]))) ++i;
  return i;
}

// Bit 7 of byte k of a word loaded from memory, for either byte order.
constexpr std::uint64_t laneBit(std::size_t k) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return std::uint64_t{0x80} << (8 * (7 - k));
#else
  return std::uint64_t{0x80} << (8 * k);
#endif
}

// The position within a word of the first byte whose bit 7 is set in `bits` (not 0).
inline std::size_t firstLane(std::uint64_t bits) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return static_cast<std::size_t>(__builtin_clzll(bits)) / 8;
#else
  return static_cast<std::size_t>(__builtin_ctzll(bits)) / 8;
#endif
}

// The 36 bytes a fast path judges: the text itself when it has them, else its bytes padded
// with NUL, which fits no position, so that every length takes the same path.
struct CanonicalWindow {
  unsigned char padded[kIdentifierLength];  // filled only for a short text
  const unsigned char* bytes;
  std::size_t end;  // the positions that count: min(size, 36)
  CanonicalWindow(const char* data, std::size_t size)
      : bytes(reinterpret_cast<const unsigned char*>(data)),
        end(size < kIdentifierLength ? size : kIdentifierLength) {
    if (size < kIdentifierLength) {
      std::memset(padded, 0, sizeof padded);
      if (size != 0) std::memcpy(padded, data, size);
      bytes = padded;
    }
  }
};

// Eight bytes at a time: five words (the last overlaps the one before it), each byte's range
// tests exact (no carry crosses a byte), the hyphens' lanes fixed per word.
inline std::size_t canonicalPrefixByWords(const char* data, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const auto inRange = [](std::uint64_t word, unsigned char low, unsigned char high) {
    const std::uint64_t low7 = word & kLow7;
    const std::uint64_t above = (low7 + kOnes * (0x7f - high)) | word;
    const std::uint64_t atLeast = (low7 + kOnes * (0x80 - low)) & ~word;
    return atLeast & ~above & kHigh;
  };
  struct Word {
    std::size_t at;
    std::uint64_t hyphens;
  };
  static constexpr Word kWords[] = {
      {0, 0}, {8, laneBit(0) | laneBit(5)}, {16, laneBit(2) | laneBit(7)}, {24, 0}, {28, 0}};
  const CanonicalWindow window(data, size);
  for (const Word& w : kWords) {
    std::uint64_t word;
    std::memcpy(&word, window.bytes + w.at, sizeof word);
    const std::uint64_t hex = inRange(word, '0', '9') | inRange(word, 'a', 'f');
    const std::uint64_t hyphen = inRange(word, '-', '-');
    const std::uint64_t fits = (hyphen & w.hyphens) | (hex & ~w.hyphens);
    const std::uint64_t departs = ~fits & kHigh;
    if (departs != 0) {
      const std::size_t first = w.at + firstLane(departs);
      return first < window.end ? first : window.end;
    }
  }
  return window.end;
}

#if defined(__SSE2__)
// Sixteen bytes at a time: three blocks (the last overlaps the one before it); as signed bytes
// the digit and letter ranges are exact, since every byte they hold is below 0x80.
inline std::size_t canonicalPrefixBySse2(const char* data, std::size_t size) {
  const CanonicalWindow window(data, size);
  const auto departures = [&](std::size_t at, __m128i hyphens) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window.bytes + at));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(bytes, _mm_set1_epi8('f' + 1)));
    const __m128i hyphen = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'));
    const __m128i fits = _mm_or_si128(_mm_and_si128(hyphens, hyphen),
                                      _mm_andnot_si128(hyphens, _mm_or_si128(digit, letter)));
    return static_cast<std::uint64_t>(_mm_movemask_epi8(fits) ^ 0xffff);
  };
  const char h = static_cast<char>(0xff);  // a lane where the form has a hyphen
  const std::uint64_t all =
      departures(0, _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, h, 0, 0, 0, 0, h, 0, 0)) |
      departures(16, _mm_setr_epi8(0, 0, h, 0, 0, 0, 0, h, 0, 0, 0, 0, 0, 0, 0, 0)) << 16 |
      departures(20, _mm_setr_epi8(0, 0, 0, h, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)) << 20;
  const auto first = static_cast<std::size_t>(__builtin_ctzll(all | std::uint64_t{1} << 36));
  return first < window.end ? first : window.end;
}
#endif

// How many bytes from the start of [data, data + size) follow canonical form, at most 36: the
// text is canonical when this is 36 and so is its size. The one dispatch: SSE2 where the target
// has it, words elsewhere.
inline std::size_t canonicalPrefix(const char* data, std::size_t size) {
#if defined(__SSE2__)
  return canonicalPrefixBySse2(data, size);
#else
  return canonicalPrefixByWords(data, size);
#endif
}

inline bool isCanonical(const char* data, std::size_t size) {
  return size == kIdentifierLength && canonicalPrefix(data, size) == kIdentifierLength;
}

// Whether the text is the nil or the max identifier. The first eight digits tell nearly every
// other identifier apart (a time-ordered one's are its time), so the whole text is compared only
// after them.
inline bool isReservedIdentifier(const char* data, std::size_t size) {
  if (size != kIdentifierLength) return false;
  std::uint64_t first, nil, max;
  std::memcpy(&first, data, sizeof first);
  std::memcpy(&nil, kNilIdentifierText, sizeof nil);
  std::memcpy(&max, kMaxIdentifierText, sizeof max);
  if (first != nil && first != max) return false;
  return std::memcmp(data, kNilIdentifierText, size) == 0 ||
         std::memcmp(data, kMaxIdentifierText, size) == 0;
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_IDENTIFIER_CANONICAL_TEXT_H

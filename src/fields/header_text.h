// The header-safe form of a field's text: which bytes stand as they are, where the first byte to
// escape is (the fast path of the header-safe walk), encoding and decoding, each in one pass.
// Private to the fields unit; header-only and inline so that the unit tests hold each fast path
// against its plain reference directly, for every length, position and byte. The byte loops are
// the scanner's (internal/scan.h): SSE2 blocks where the target has them, else the references
// below. Reads only [data, data + size); writes only the room each function names.
#ifndef QUILLNOTE_FIELDS_HEADER_TEXT_H
#define QUILLNOTE_FIELDS_HEADER_TEXT_H

#include <quillnote/properties.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "internal/scan.h"

namespace quillnote {
namespace detail {

// What the walks write for an identifier whose text is empty, where the empty text would be
// read back as something else (no link) or would reach a transport as an empty value: a text
// that no reading takes for an identifier, so that the record is refused with the field named.
constexpr char kEmptyIdentifierMark[] = "\"\"";
constexpr std::size_t kEmptyIdentifierMarkSize = sizeof kEmptyIdentifierMark - 1;

// The longest text a std::string can hold: a size beyond it is no text's.
inline std::size_t longestText() { return std::string().max_size(); }

// The bytes that stand as they are in header-safe text: 0x21..0x7E but '"' and '%'.
using PlainHeaderBytes = scan::ByteClass<0x21, 0x7e, '"', '%'>;
// The bytes a reading takes as they are: 0x21..0x7E but the '%' that starts an escape.
using RawHeaderBytes = scan::ByteClass<0x21, 0x7e, '%'>;

// The offset of the first byte to escape, or `size` when the text is its own header-safe form.
inline std::size_t firstToEscape(const unsigned char* data, std::size_t size) {
  return scan::firstOutside<PlainHeaderBytes>(data, size);
}

inline bool hasNothingToEscape(const unsigned char* data, std::size_t size) {
  return firstToEscape(data, size) == size;
}

// ---- Encoding.

// Room encodeHeaderText needs for a text of `size` bytes: three per byte at most. No write
// passes it: a block is stored only where sixteen more bytes of the text follow, and the last
// byte's form is written exactly.
constexpr std::size_t encodeRoom(std::size_t size) { return 3 * size; }

// What the encoder writes for each byte: the byte itself, or its escape "%XX", and how many of
// the three bytes count. Four bytes a byte, so that one store writes any entry whole.
struct HeaderEscape {
  char bytes[3];
  unsigned char length;  // the last of the four bytes, whatever the byte order
};
struct HeaderEscapes {
  HeaderEscape of[256]{};
  constexpr HeaderEscapes() {
    for (int i = 0; i < 256; ++i) {
      const bool plain = i >= 0x21 && i <= 0x7e && i != '"' && i != '%';
      of[i].bytes[0] = plain ? static_cast<char>(i) : '%';
      of[i].bytes[1] = "0123456789ABCDEF"[i >> 4];
      of[i].bytes[2] = "0123456789ABCDEF"[i & 15];
      of[i].length = plain ? 1 : 3;
    }
  }
};
inline constexpr HeaderEscapes kHeaderEscapes{};

// One byte's form at `out`, branch-free: the entry's four bytes are stored, the first `length`
// kept (the next byte's store overwrites the rest). Needs four bytes of room: not for a text's
// last byte, which encodeLastByte writes.
inline char* encodeByte(char* out, unsigned char byte) {
  std::uint32_t entry;  // one load: the bytes and the length together
  std::memcpy(&entry, &kHeaderEscapes.of[byte], sizeof entry);
  std::memcpy(out, &entry, sizeof entry);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return out + (entry & 0xff);
#else
  return out + (entry >> 24);
#endif
}

// A text's last byte: only its form's bytes are written.
inline char* encodeLastByte(char* out, unsigned char byte) {
  const HeaderEscape& entry = kHeaderEscapes.of[byte];
  std::memcpy(out, entry.bytes, 3);
  return out + entry.length;
}

// A byte at a time from the table, the portable path: as fast whatever the share to escape,
// with no branch to mispredict. [data, data + size) ends the text.
inline char* encodeHeaderTextByTable(const unsigned char* data, std::size_t size, char* out) {
  if (size == 0) return out;
  for (std::size_t i = 0; i + 1 < size; ++i) out = encodeByte(out, data[i]);
  return encodeLastByte(out, data[size - 1]);
}

#if defined(QUILLNOTE_SCAN_SSE2)
// One pass of sixteen-byte blocks from byte `i` on: a block with nothing to escape is stored
// whole, one with something by the table, all sixteen bytes (a fixed count the compiler
// unrolls); the bytes after the last whole block by the table too.
inline char* encodeHeaderTextBySse2(const unsigned char* data, std::size_t size, char* out,
                                    std::size_t i = 0) {
  for (; i + 16 < size; i += 16) {  // not the text's last block: the table writes that
    const __m128i block = scan::loadBlock(data + i);
    if (scan::outsideLanes<PlainHeaderBytes>(block) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
      out += 16;
      continue;
    }
    for (std::size_t k = 0; k < 16; ++k) out = encodeByte(out, data[i + k]);
  }
  return encodeHeaderTextByTable(data + i, size - i, out);
}
#endif

// Writes the header-safe form of [data, data + size) at `out`, which has encodeRoom(size)
// bytes, and returns the end of the form. `plain` bytes at the start are known to stand as they
// are (firstToEscape found them): they are copied, not looked at again.
inline char* encodeHeaderText(const unsigned char* data, std::size_t size, char* out,
                              std::size_t plain = 0) {
#if defined(QUILLNOTE_SCAN_SSE2)
  // The plain start is copied a block at a time (the block that holds the first byte to escape
  // too, where the text has all of it), then encoded by the table up to that block's end, where
  // the block loop takes over: no byte is judged twice.
  std::size_t i = 0;
  for (; i + 16 <= size && i <= plain; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), scan::loadBlock(data + i));
  if (i > plain) {
    out += plain;
    if (i == size) return encodeHeaderTextByTable(data + plain, size - plain, out);
    for (std::size_t k = plain; k < i; ++k) out = encodeByte(out, data[k]);
    return encodeHeaderTextBySse2(data, size, out, i);
  }
  if (plain > i) std::memcpy(out + i, data + i, plain - i);  // the text ends in this block
  return encodeHeaderTextByTable(data + plain, size - plain, out + plain);
#else
  if (plain != 0) std::memcpy(out, data, plain);
  return encodeHeaderTextByTable(data + plain, size - plain, out + plain);
#endif
}

// ---- Decoding.

// The value of each byte as a hexadecimal digit of either case, or -1.
struct HexValues {
  signed char values[256]{};
  constexpr HexValues() {
    for (int i = 0; i < 256; ++i) {
      values[i] = static_cast<signed char>(i >= '0' && i <= '9'   ? i - '0'
                                           : i >= 'a' && i <= 'f' ? i - 'a' + 10
                                           : i >= 'A' && i <= 'F' ? i - 'A' + 10
                                                                  : -1);
    }
  }
};
inline constexpr HexValues kHexValues{};

inline int hexValue(unsigned char byte) { return kHexValues.values[byte]; }

// What reading a header-safe text found: the first fault, or the decoded length and whether any
// byte was escaped.
struct HeaderTextRead {
  bool ok;
  std::size_t offset;  // of the fault: the '%' of an incomplete escape, or the raw byte
  unsigned char byte;  // the byte there
  std::size_t decodedSize;
  bool escaped;
};

// Room readHeaderText needs: a decoded text is never longer than its form, and a block store
// may write sixteen bytes beyond what it counts.
constexpr std::size_t decodeRoom(std::size_t size) { return size + 16; }

// What each byte is to a reading: 0 taken as it is, 1 the '%' of an escape, 2 refused.
struct RawKinds {
  unsigned char of[256]{};
  constexpr RawKinds() {
    for (int i = 0; i < 256; ++i) of[i] = i == '%' ? 1 : RawHeaderBytes::holds(i) ? 0 : 2;
  }
};
inline constexpr RawKinds kRawKinds{};

// Byte by byte from byte `i` on (`out` where that byte's decoding goes), one table lookup a
// byte, the portable path; decodedSize counts what it wrote.
inline HeaderTextRead readHeaderTextByTable(const unsigned char* data, std::size_t size, char* out,
                                            std::size_t i = 0) {
  char* const start = out;
  bool escaped = false;
  while (i < size) {
    const unsigned char byte = data[i];
    const unsigned kind = kRawKinds.of[byte];
    if (kind == 0) {
      *out++ = static_cast<char>(byte);
      ++i;
      continue;
    }
    // An escape: two more bytes within the text, both hexadecimal digits.
    if (kind != 1 || size - i < 3) return {false, i, byte, 0, false};
    const int high = hexValue(data[i + 1]);
    const int low = hexValue(data[i + 2]);
    if ((high | low) < 0) return {false, i, byte, 0, false};
    *out++ = static_cast<char>(high << 4 | low);
    i += 3;
    escaped = true;
  }
  return {true, 0, 0, static_cast<std::size_t>(out - start), escaped};
}

#if defined(QUILLNOTE_SCAN_SSE2)
// All ones in each lane that holds a hexadecimal digit of either case: setting bit 5 takes 'A'..'F'
// to 'a'..'f' and no other byte there; as signed bytes, 0x80..0xFF are none.
inline __m128i hexDigitLanes(__m128i bytes) {
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                      _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
  const __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
  const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                       _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
  return _mm_or_si128(digit, letter);
}

// Each lane's value as a hexadecimal digit (0..15), where hexDigitLanes says it is one: the low
// four bits, and nine more for a letter.
inline __m128i hexDigitValues(__m128i bytes) {
  const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('9')), _mm_set1_epi8(9));
  return _mm_add_epi8(_mm_and_si128(bytes, _mm_set1_epi8(0x0f)), letter);
}

// Sixteen-byte blocks: one with nothing but raw bytes is stored whole; in one with escapes,
// while a whole block follows it (so that a run may be copied with a load from anywhere in the
// block), the lanes that are not raw are taken from its mask in turn, each run of
// raw bytes before one copied with one store, and the escape decoded (its two digits are raw
// bytes, so they are in no lane of the mask unless they are refused, when the '%' is the fault).
// The last bytes go by the table.
inline HeaderTextRead readHeaderTextBySse2(const unsigned char* data, std::size_t size, char* out) {
  char* const start = out;
  bool escaped = false;
  std::size_t i = 0;
  while (i + 16 <= size) {
    const __m128i block = scan::loadBlock(data + i);
    const unsigned special = scan::outsideLanes<RawHeaderBytes>(block);
    if (special == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
      out += 16;
      i += 16;
      continue;
    }
    if (i + 32 > size) break;  // a run's load would pass the end: the table takes the rest
    // Every lane's escape at once: the bytes one and two further on as digits, their value, and
    // which lanes that are not raw start a complete escape.
    const __m128i next = scan::loadBlock(data + i + 1);
    const __m128i after = scan::loadBlock(data + i + 2);
    const unsigned bad = special & ~static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
                                       _mm_cmpeq_epi8(block, _mm_set1_epi8('%')),
                                       _mm_and_si128(hexDigitLanes(next), hexDigitLanes(after)))));
    // Up to the first lane that starts no escape, every lane not raw starts one: the digits of
    // each are raw, so the lanes of the mask are the escapes in turn.
    const unsigned good = bad == 0 ? special : special & ((1u << __builtin_ctz(bad)) - 1);
    alignas(16) unsigned char values[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(values),
                    _mm_or_si128(_mm_and_si128(_mm_slli_epi16(hexDigitValues(next), 4),
                                               _mm_set1_epi8(static_cast<char>(0xf0))),
                                 hexDigitValues(after)));
    escaped = true;
    std::size_t from = 0;  // the first lane not yet written
    for (unsigned left = good; left != 0; left &= left - 1) {
      const auto at = static_cast<std::size_t>(__builtin_ctz(left));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), scan::loadBlock(data + i + from));
      out += at - from;
      *out++ = static_cast<char>(values[at]);
      from = at + 3;
    }
    if (bad != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(bad));
      return {false, at, data[at], 0, false};
    }
    if (from < 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), scan::loadBlock(data + i + from));
      out += 16 - from;
      i += 16;
    } else {
      i += from;  // an escape ran into the next block
    }
  }
  HeaderTextRead tail = readHeaderTextByTable(data, size, out, i);
  if (tail.ok) {
    tail.decodedSize += static_cast<std::size_t>(out - start);
    tail.escaped |= escaped;
  }
  return tail;
}
#endif

// Reads the header-safe text [data, data + size) into `out` (decodeRoom(size) bytes), one pass:
// the decoded length, or the first incomplete escape or byte outside 0x21..0x7E. On a fault,
// what `out` holds is unspecified.
inline HeaderTextRead readHeaderText(const unsigned char* data, std::size_t size, char* out) {
#if defined(QUILLNOTE_SCAN_SSE2)
  return readHeaderTextBySse2(data, size, out);
#else
  return readHeaderTextByTable(data, size, out);
#endif
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_FIELDS_HEADER_TEXT_H

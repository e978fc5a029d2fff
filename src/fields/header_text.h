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

inline bool isPlainHeaderByte(unsigned char byte) { return PlainHeaderBytes::holds(byte); }

// The offset of the first byte to escape, or `size` when the text is its own header-safe form.
inline std::size_t firstToEscape(const unsigned char* data, std::size_t size) {
  return scan::firstOutside<PlainHeaderBytes>(data, size);
}

inline bool hasNothingToEscape(const unsigned char* data, std::size_t size) {
  return scan::allIn<PlainHeaderBytes>(data, size);
}

// ---- Encoding.

// Room encodeHeaderText needs for a text of `size` bytes: three per byte at most, and the
// sixteen a block store may write beyond what it counts.
constexpr std::size_t encodeRoom(std::size_t size) { return 3 * size + 16; }

struct HexDigits {
  char pairs[512]{};
  constexpr HexDigits() {
    for (std::size_t i = 0; i < 256; ++i) {
      pairs[2 * i] = "0123456789ABCDEF"[i >> 4];
      pairs[2 * i + 1] = "0123456789ABCDEF"[i & 15];
    }
  }
};
inline constexpr HexDigits kUpperHex{};

// Writes "%XX" at `out` (three bytes) and returns the end.
inline char* writeHeaderEscape(char* out, unsigned char byte) {
  out[0] = '%';
  std::memcpy(out + 1, &kUpperHex.pairs[2 * std::size_t{byte}], 2);
  return out + 3;
}

// The reference: byte by byte.
inline char* encodeHeaderTextByBytes(const unsigned char* data, std::size_t size, char* out) {
  for (std::size_t i = 0; i < size; ++i) {
    if (isPlainHeaderByte(data[i])) {
      *out++ = static_cast<char>(data[i]);
    } else {
      out = writeHeaderEscape(out, data[i]);
    }
  }
  return out;
}

#if defined(QUILLNOTE_SCAN_SSE2)
// One pass of sixteen-byte steps: each stores the block whole at the output, keeps its plain
// bytes up to the first to escape and writes that one's escape; the next step starts after it.
// The last, partial block is copied into one padded with plain bytes first, and only its own
// bytes are kept: nothing outside the text is read.
inline char* encodeHeaderTextBySse2(const unsigned char* data, std::size_t size, char* out,
                                    std::size_t i = 0) {
  while (i + 16 <= size) {
    const __m128i block = scan::loadBlock(data + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    const unsigned escape = scan::outsideLanes<PlainHeaderBytes>(block);
    const std::size_t run = static_cast<std::size_t>(__builtin_ctz(escape | 0x10000u));
    out += run;
    i += run;
    if (run < 16) out = writeHeaderEscape(out, data[i++]);
  }
  if (i == size) return out;
  unsigned char padded[32];
  std::memset(padded, 'a', sizeof padded);
  const std::size_t left = size - i;
  std::memcpy(padded, data + i, left);
  std::size_t j = 0;
  while (j < left) {
    const __m128i block = scan::loadBlock(padded + j);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    const unsigned escape = scan::outsideLanes<PlainHeaderBytes>(block) | 1u << (left - j);
    const std::size_t run = static_cast<std::size_t>(__builtin_ctz(escape));
    out += run;
    j += run;
    if (j < left) out = writeHeaderEscape(out, padded[j++]);
  }
  return out;
}
#endif

// Writes the header-safe form of [data, data + size) at `out`, which has encodeRoom(size)
// bytes, and returns the end of the form. `plain` bytes at the start are known to stand as they
// are (firstToEscape found them): they are copied, not looked at again.
inline char* encodeHeaderText(const unsigned char* data, std::size_t size, char* out,
                              std::size_t plain = 0) {
  std::memcpy(out, data, plain);
#if defined(QUILLNOTE_SCAN_SSE2)
  return encodeHeaderTextBySse2(data, size, out + plain, plain);
#else
  return encodeHeaderTextByBytes(data + plain, size - plain, out + plain);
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

// Room decodeHeaderText needs: a decoded text is never longer than its form, and a block store
// may write sixteen bytes beyond what it counts.
constexpr std::size_t decodeRoom(std::size_t size) { return size + 16; }

// The step at a byte that is not raw, at data[i]: an escape decoded at `out`, or the fault. An
// escape needs two more bytes within the text, both hexadecimal digits.
inline bool decodeEscape(const unsigned char* data, std::size_t size, std::size_t& i, char*& out) {
  if (data[i] != '%' || size - i < 3) return false;
  const int high = hexValue(data[i + 1]);
  const int low = hexValue(data[i + 2]);
  if ((high | low) < 0) return false;
  *out++ = static_cast<char>(high << 4 | low);
  i += 3;
  return true;
}

// The reference, byte by byte, from byte `i` on (`out` where that byte's decoding goes): the
// decodedSize it gives counts what it wrote.
inline HeaderTextRead decodeHeaderTextByBytes(const unsigned char* data, std::size_t size,
                                              char* out, std::size_t i = 0) {
  char* const start = out;
  bool escaped = false;
  while (i < size) {
    if (RawHeaderBytes::holds(data[i])) {
      *out++ = static_cast<char>(data[i++]);
    } else if (decodeEscape(data, size, i, out)) {
      escaped = true;
    } else {
      return {false, i, data[i], 0, false};
    }
  }
  return {true, 0, 0, static_cast<std::size_t>(out - start), escaped};
}

#if defined(QUILLNOTE_SCAN_SSE2)
// Sixteen-byte steps as the encoder's, the fewer than sixteen bytes left by the reference.
inline HeaderTextRead decodeHeaderTextBySse2(const unsigned char* data, std::size_t size,
                                             char* out) {
  char* const start = out;
  bool escaped = false;
  std::size_t i = 0;
  while (i + 16 <= size) {
    const __m128i block = scan::loadBlock(data + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    const unsigned special = scan::outsideLanes<RawHeaderBytes>(block);
    const std::size_t run = static_cast<std::size_t>(__builtin_ctz(special | 0x10000u));
    out += run;
    i += run;
    if (run == 16) continue;
    if (!decodeEscape(data, size, i, out)) return {false, i, data[i], 0, false};
    escaped = true;
  }
  HeaderTextRead tail = decodeHeaderTextByBytes(data, size, out, i);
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
inline HeaderTextRead decodeHeaderText(const unsigned char* data, std::size_t size, char* out) {
#if defined(QUILLNOTE_SCAN_SSE2)
  return decodeHeaderTextBySse2(data, size, out);
#else
  return decodeHeaderTextByBytes(data, size, out);
#endif
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_FIELDS_HEADER_TEXT_H

// The header-safe form of a field's text: which bytes stand as they are, the check that a text
// has nothing to escape (the fast path of the header-safe walk), encoding and decoding. Private
// to the fields unit; header-only and inline so that the unit tests can hold the word check
// against the plain rule directly, for every length and position.
#ifndef QUILLNOTE_FIELDS_HEADER_TEXT_H
#define QUILLNOTE_FIELDS_HEADER_TEXT_H

#include <quillnote/properties.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace quillnote {
namespace detail {

// What the walks write for an identifier whose text is empty, where the empty text would be
// read back as something else (no link) or would reach a transport as an empty value: a text
// that no reading takes for an identifier, so that the record is refused with the field named.
constexpr char kEmptyIdentifierMark[] = "\"\"";
constexpr std::size_t kEmptyIdentifierMarkSize = sizeof kEmptyIdentifierMark - 1;

// The longest text a std::string can hold: a size beyond it is no text's.
inline std::size_t longestText() { return std::string().max_size(); }

// Whether a byte stands as it is in header-safe text: 0x21..0x7E but '"' and '%'.
inline bool isPlainHeaderByte(unsigned char byte) {
  return byte >= 0x21 && byte <= 0x7e && byte != '"' && byte != '%';
}

// Whether a byte of a header-safe text arrived as a transport may carry it: 0x21..0x7E.
inline bool isHeaderByte(unsigned char byte) { return byte >= 0x21 && byte <= 0x7e; }

// Whether any byte of the word is not a plain header byte. Each test is exact for the word as a
// whole (a borrow or carry out of a byte that passes its test can only come from one below it
// that fails): a byte below 0x21, above 0x7E, equal to '"' or equal to '%'.
inline bool wordNeedsEscape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const std::uint64_t below = (word - kOnes * 0x21) & ~word & kHigh;
  const std::uint64_t above = ((word + kOnes * (0x7f - 0x7e)) | word) & kHigh;
  return (below | above | hasZero(word ^ (kOnes * '"')) | hasZero(word ^ (kOnes * '%'))) != 0;
}

// True when every byte of [data, data + size) is a plain header byte, so that the text is its
// own header-safe form. Eight bytes at a time: the last word ends at the last byte and overlaps
// the one before, so nothing outside the text is read; texts of fewer than eight bytes go byte
// by byte. No early exit: the verdict is the same whichever byte fails.
inline bool hasNothingToEscape(const unsigned char* data, std::size_t size) {
  if (size < 8) {
    bool plain = true;
    for (std::size_t i = 0; i < size; ++i) plain &= isPlainHeaderByte(data[i]);
    return plain;
  }
  std::uint64_t word;
  std::memcpy(&word, data + size - 8, sizeof word);
  bool escape = wordNeedsEscape(word);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::memcpy(&word, data + i, sizeof word);
    escape |= wordNeedsEscape(word);
  }
  return !escape;
}

// The header-safe form's length: three bytes for each byte to escape, one for the others.
inline std::size_t encodedSize(const unsigned char* data, std::size_t size) {
  std::size_t escapes = 0;
  for (std::size_t i = 0; i < size; ++i) escapes += !isPlainHeaderByte(data[i]);
  return size + 2 * escapes;
}

// Writes the header-safe form of [data, data + size) at `out` (encodedSize bytes); returns the
// end.
inline char* encodeHeaderText(const unsigned char* data, std::size_t size, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char byte = data[i];
    if (isPlainHeaderByte(byte)) {
      *out++ = static_cast<char>(byte);
    } else {
      *out++ = '%';
      *out++ = kHex[byte >> 4];
      *out++ = kHex[byte & 0xf];
    }
  }
  return out;
}

// The value of a hexadecimal digit of either case, or -1.
inline int hexValue(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// What reading a header-safe text found: the first fault, or the decoded length and whether any
// byte was escaped.
struct HeaderTextCheck {
  bool ok;
  std::size_t offset;  // of the fault: the '%' of an incomplete escape, or the raw byte
  unsigned char byte;  // the byte there
  std::size_t decodedSize;
  bool escaped;
};

// Judges [data, data + size) byte by byte, reading nothing past it.
inline HeaderTextCheck checkHeaderText(const unsigned char* data, std::size_t size) {
  std::size_t escapes = 0;
  std::size_t i = 0;
  while (i < size) {
    const unsigned char byte = data[i];
    if (byte == '%') {
      if (size - i < 3 || hexValue(data[i + 1]) < 0 || hexValue(data[i + 2]) < 0)
        return {false, i, byte, 0, false};
      ++escapes;
      i += 3;
    } else if (!isHeaderByte(byte)) {
      return {false, i, byte, 0, false};
    } else {
      ++i;
    }
  }
  return {true, 0, 0, size - 2 * escapes, escapes != 0};
}

// Decodes a text checkHeaderText has passed into `out` (its decodedSize bytes).
inline void decodeHeaderText(const unsigned char* data, std::size_t size, char* out) {
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '%') {
      *out++ = static_cast<char>(hexValue(data[i + 1]) * 16 + hexValue(data[i + 2]));
      i += 2;
    } else {
      *out++ = static_cast<char>(data[i]);
    }
  }
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_FIELDS_HEADER_TEXT_H

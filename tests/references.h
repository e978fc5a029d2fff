// Plain references, written the long way, that the library's fast code is held against by the
// unit tests and the fuzz target alike: UTF-8 (the readable printer, the strict check) and the
// header-safe encoding.
#ifndef QUILLNOTE_TESTS_REFERENCES_H
#define QUILLNOTE_TESTS_REFERENCES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quillnote_test {

// UTF-8: the length from the lead byte's high bits, the continuation bytes, then the number's
// range (no overlong form, no surrogate, nothing above U+10FFFF).

// The length of the character that starts at `data` (with its number in `value`), or 0 when no
// well-formed character starts there. Reads at most `size` bytes.
inline std::size_t referenceUtf8(const unsigned char* data, std::size_t size,
                                 std::uint32_t& value) {
  const unsigned char lead = data[0];
  std::size_t length;
  std::uint32_t smallest;
  if (lead < 0x80) {
    value = lead;
    return 1;
  } else if ((lead & 0xe0) == 0xc0) {
    length = 2, value = lead & 0x1f, smallest = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, value = lead & 0x0f, smallest = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (size < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((data[i] & 0xc0) != 0x80) return 0;
    value = (value << 6) | (data[i] & 0x3f);
  }
  if (value < smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  return length;
}

// Whether the header-safe form writes a byte as it is: 0x21..0x7E but the quote and '%'.
inline bool referencePlainByte(unsigned char byte) {
  return byte >= 0x21 && byte <= 0x7e && byte != '"' && byte != '%';
}

// The header-safe form of a text, one byte at a time: every other byte as "%XX", uppercase.
inline std::string referenceEncode(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (referencePlainByte(byte)) {
      out += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned>(byte));
      out += escape;
    }
  }
  return out;
}

}  // namespace quillnote_test

#endif  // QUILLNOTE_TESTS_REFERENCES_H

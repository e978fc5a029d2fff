// UTF-8 the plain way, the reference the readable printer, the strict check and the fuzz target
// are held against: the length from the lead byte's high bits, the continuation bytes, then the
// number's range (no overlong form, no surrogate, nothing above U+10FFFF).
#ifndef QUILLNOTE_TESTS_REFERENCE_UTF8_H
#define QUILLNOTE_TESTS_REFERENCE_UTF8_H

#include <cstddef>
#include <cstdint>

namespace quillnote_test {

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

}  // namespace quillnote_test

#endif  // QUILLNOTE_TESTS_REFERENCE_UTF8_H

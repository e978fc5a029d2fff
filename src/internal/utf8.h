// UTF-8 as the message library reads it: the well-formed byte sequences of the Unicode standard
// (its table of well-formed sequences), so overlong forms, surrogates (U+D800 to U+DFFF),
// numbers above U+10FFFF, stray continuation bytes and truncated sequences are all refused.
// Shared by the strict check of the user and the readable form of the printers, so both agree
// on every text. Internal to the message library.
#ifndef QUILLNOTE_INTERNAL_UTF8_H
#define QUILLNOTE_INTERNAL_UTF8_H

#include <cstddef>
#include <cstdint>

namespace quillnote {
namespace detail {

// The length (1 to 4) of the well-formed sequence that starts at `data`, with its character's
// number in `codePoint`; 0 when the bytes there start none, `codePoint` then unspecified.
// Reads at most min(size, 4) bytes; `size` must be at least 1.
inline std::size_t decodeUtf8(const unsigned char* data, std::size_t size,
                              std::uint32_t& codePoint) {
  const unsigned char lead = data[0];
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  std::size_t length;
  // The second byte's range is narrower after a few leads: that is where overlong forms,
  // surrogates and numbers beyond U+10FFFF would start.
  unsigned char low = 0x80, high = 0xbf;
  // A continuation byte, the lead of an overlong two-byte form, or a lead beyond U+10FFFF.
  if (lead < 0xc2 || lead > 0xf4) return 0;
  if (lead < 0xe0) {
    length = 2;
    codePoint = lead & 0x1fu;
  } else if (lead < 0xf0) {
    length = 3;
    codePoint = lead & 0x0fu;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else {
    length = 4;
    codePoint = lead & 0x07u;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  }
  if (size < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = data[i];
    if (next < low || next > high) return 0;
    low = 0x80;
    high = 0xbf;
    codePoint = codePoint << 6 | (next & 0x3fu);
  }
  return length;
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_UTF8_H

// Identifier text as the message library knows it: the null identifier's text (the null message's
// identifier, and the one text of another form that the identifier check takes), and the check
// behind validateIdentifier and setField: whether a text is canonical identifier text, and where
// it first departs from that form. Internal to the message library.
#ifndef QUILLNOTE_INTERNAL_IDENTIFIER_TEXT_H
#define QUILLNOTE_INTERNAL_IDENTIFIER_TEXT_H

#include <quillnote/properties.h>

#include <cstddef>
#include <cstring>

namespace quillnote {
namespace detail {

constexpr std::size_t kCanonicalLength = 36;
constexpr char kNullIdentifierText[] = "00000000-00000-00000-0000";
constexpr std::size_t kNullIdentifierLength = sizeof kNullIdentifierText - 1;

struct IdentifierCheck {
  CommonMessageProperties::ErrorCode code;
  // InvalidCharacter: the first byte where the text departs from canonical form, or its length
  // when it is a correct but short start. ValueTooLong: the length. 0 otherwise.
  std::size_t offset;
};

// Whether canonical text may hold `byte` at `position` (below 36).
inline bool fitsCanonical(std::size_t position, unsigned char byte) {
  if (position == 8 || position == 13 || position == 18 || position == 23) return byte == '-';
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
}

// Length first, then the null identifier, then byte by byte: 36 bytes at most are read.
inline IdentifierCheck checkIdentifier(const char* data, std::size_t size) {
  if (size == 0) return {CommonMessageProperties::EmptyValue, 0};
  if (size > kCanonicalLength) return {CommonMessageProperties::ValueTooLong, size};
  if (size == kNullIdentifierLength && std::memcmp(data, kNullIdentifierText, size) == 0)
    return {CommonMessageProperties::NoError, 0};
  for (std::size_t i = 0; i < size; ++i) {
    if (!fitsCanonical(i, static_cast<unsigned char>(data[i])))
      return {CommonMessageProperties::InvalidCharacter, i};
  }
  if (size < kCanonicalLength) return {CommonMessageProperties::InvalidCharacter, size};
  return {CommonMessageProperties::NoError, 0};
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_IDENTIFIER_TEXT_H

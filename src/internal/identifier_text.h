// Identifier text as the message library knows it: the null identifier's text (the null message's
// identifier, and the one text of another form that the identifier check takes), and the check
// behind validateIdentifier, setField and validateStrict: whether a text is canonical identifier
// text, and where it first departs from that form. The form itself is the identifier library's
// (text/canonical_text.h); this adds only what the message model says of it. Internal to the
// message library.
#ifndef QUILLNOTE_INTERNAL_IDENTIFIER_TEXT_H
#define QUILLNOTE_INTERNAL_IDENTIFIER_TEXT_H

#include <quillnote/properties.h>

#include <cstddef>
#include <cstring>

#include "text/canonical_text.h"

namespace quillnote {
namespace detail {

constexpr char kNullIdentifierText[] = "00000000-00000-00000-0000";
constexpr std::size_t kNullIdentifierLength = sizeof kNullIdentifierText - 1;

struct IdentifierCheck {
  CommonMessageProperties::ErrorCode code;
  // InvalidCharacter: the first byte where the text departs from canonical form, or its length
  // when it is a correct but short start. ValueTooLong: the length. 0 otherwise.
  std::size_t offset;
};

// Length first, then the null identifier, then the form: 36 bytes at most are read.
inline IdentifierCheck checkIdentifier(const char* data, std::size_t size) {
  if (size == 0) return {CommonMessageProperties::EmptyValue, 0};
  if (size > kIdentifierLength) return {CommonMessageProperties::ValueTooLong, size};
  if (size == kNullIdentifierLength && std::memcmp(data, kNullIdentifierText, size) == 0)
    return {CommonMessageProperties::NoError, 0};
  const std::size_t fits = canonicalPrefix(data, size);
  if (fits < kIdentifierLength) return {CommonMessageProperties::InvalidCharacter, fits};
  return {CommonMessageProperties::NoError, 0};
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_IDENTIFIER_TEXT_H

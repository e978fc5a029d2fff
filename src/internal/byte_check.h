// The byte check behind the validators: whether every byte of a text lies in 0x21..0x7F, and
// where the first that does not stands. Internal to the message library; the byte loops are the
// scanner's (internal/scan.h), whose tests hold each path against its reference.
#ifndef QUILLNOTE_INTERNAL_BYTE_CHECK_H
#define QUILLNOTE_INTERNAL_BYTE_CHECK_H

#include <cstddef>

#include "internal/scan.h"

namespace quillnote {
namespace detail {

// The bytes that may stand in a type or a topic.
using AllowedBytes = scan::ByteClass<0x21, 0x7f>;

// The offset of the first byte outside 0x21..0x7F, or `size` if there is none.
inline std::size_t firstDisallowedByte(const unsigned char* data, std::size_t size) {
  return scan::firstOutside<AllowedBytes>(data, size);
}

// The word path, named for the tests that run it on every processor.
inline bool allBytesAllowedByWords(const unsigned char* data, std::size_t size) {
  return scan::allInByWords<AllowedBytes>(data, size);
}

// True when every byte of [data, data + size) lies in 0x21..0x7F.
inline bool allBytesAllowed(const unsigned char* data, std::size_t size) {
  return scan::allIn<AllowedBytes>(data, size);
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_BYTE_CHECK_H

// The rules for a record's texts, on a pointer and a size: the record's own validators
// (std::string forms) and the validation unit's pointer forms all pass their bytes here, so
// every form gives the same answer for every text. Inline, so no form pays for a call through
// the library's exported symbols. Internal to the message library.
#ifndef QUILLNOTE_INTERNAL_TEXT_RULES_H
#define QUILLNOTE_INTERNAL_TEXT_RULES_H

#include <quillnote/properties.h>

#include <cstddef>

#include "internal/byte_check.h"

namespace quillnote {
namespace detail {

constexpr std::size_t kMaxTextLength = 255;

// Every byte in 0x21..0x7F, or InvalidCharacter.
inline CommonMessageProperties::ErrorCode contentRule(const char* data, std::size_t size) {
  return allBytesAllowed(reinterpret_cast<const unsigned char*>(data), size)
             ? CommonMessageProperties::NoError
             : CommonMessageProperties::InvalidCharacter;
}

inline CommonMessageProperties::ErrorCode typeRule(const char* data, std::size_t size) {
  if (size == 0) return CommonMessageProperties::EmptyValue;
  if (size > kMaxTextLength) return CommonMessageProperties::ValueTooLong;  // length before content
  return contentRule(data, size);
}

inline CommonMessageProperties::ErrorCode topicRule(const char* data, std::size_t size,
                                                    bool allowEmpty) {
  if (!allowEmpty && size == 0) return CommonMessageProperties::EmptyValue;
  if (size > kMaxTextLength) return CommonMessageProperties::ValueTooLong;  // any allowEmpty
  if (size == 0) return CommonMessageProperties::NoError;
  return contentRule(data, size);
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_TEXT_RULES_H

#include <quillnote/properties.h>

#include <quillnote/helpers.h>

#include <string>

#include "byte_check.h"
#include "identifier_check.h"

namespace {

constexpr std::size_t kMaxLength = 255;

// Every byte in 0x21..0x7F, or InvalidCharacter.
CommonMessageProperties::ErrorCode contentRule(const char* data, std::size_t size) {
  return quillnote::detail::allBytesAllowed(reinterpret_cast<const unsigned char*>(data), size)
             ? CommonMessageProperties::NoError
             : CommonMessageProperties::InvalidCharacter;
}

// The rules live once, on a pointer and a size; the std::string forms and the pointer forms
// all pass their bytes here, so every form gives the same answer for every text. Inline in this
// file, so no form pays for a call through the library's exported symbols.
CommonMessageProperties::ErrorCode typeRule(const char* data, std::size_t size) {
  if (size == 0) return CommonMessageProperties::EmptyValue;
  if (size > kMaxLength) return CommonMessageProperties::ValueTooLong;  // length before content
  return contentRule(data, size);
}

CommonMessageProperties::ErrorCode topicRule(const char* data, std::size_t size, bool allowEmpty) {
  if (!allowEmpty && size == 0) return CommonMessageProperties::EmptyValue;
  if (size > kMaxLength) return CommonMessageProperties::ValueTooLong;  // whatever allowEmpty says
  if (size == 0) return CommonMessageProperties::NoError;
  return contentRule(data, size);
}
}  // namespace

CommonMessageProperties::ErrorCode CommonMessageProperties::validateType(const std::string& type) {
  return typeRule(type.data(), type.size());
}

CommonMessageProperties::ErrorCode CommonMessageProperties::validateTopic(const std::string& topic,
                                                                          bool allowEmpty) {
  return topicRule(topic.data(), topic.size(), allowEmpty);
}

CommonMessageProperties::ErrorCode quillnote::validateType(const char* data,
                                                           std::size_t size) noexcept {
  return typeRule(data, size);
}

CommonMessageProperties::ErrorCode quillnote::validateTopic(const char* data, std::size_t size,
                                                            bool allowEmpty) noexcept {
  return topicRule(data, size, allowEmpty);
}

CommonMessageProperties::ErrorCode quillnote::validateIdentifier(const char* data,
                                                                 std::size_t size) noexcept {
  return detail::checkIdentifier(data, size).code;
}

CommonMessageProperties::ErrorCode CommonMessageProperties::validatePriority(int priority) {
  return priority >= 0 && priority <= 2 ? NoError : InvalidPriority;
}

namespace quillnote {
namespace {

struct Description {
  const char* name;
  const char* reason;
};

// One place that says each code in words, so a name and its reason cannot drift apart.
Description describe(CommonMessageProperties::ErrorCode code) {
  switch (code) {
    case CommonMessageProperties::NoError:
      return {"NoError", "the value is acceptable"};
    case CommonMessageProperties::EmptyValue:
      return {"EmptyValue", "the text is empty where a value is required"};
    case CommonMessageProperties::ValueTooLong:
      return {"ValueTooLong", "the text is longer than 255 bytes"};
    case CommonMessageProperties::InvalidCharacter:
      return {"InvalidCharacter",
              "the text contains a byte outside 0x21 to 0x7F (a space, a control byte or a "
              "non-ASCII byte)"};
    case CommonMessageProperties::InvalidPriority:
      return {"InvalidPriority", "the priority is not 0, 1 or 2"};
  }
  return {"UnknownErrorCode", "unknown error code"};
}

}  // namespace

const char* errorCodeName(CommonMessageProperties::ErrorCode code) { return describe(code).name; }

const char* errorCodeReason(CommonMessageProperties::ErrorCode code) {
  return describe(code).reason;
}

}  // namespace quillnote

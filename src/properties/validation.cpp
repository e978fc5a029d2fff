#include <quillnote/properties.h>

#include <string>

#include "byte_check.h"

namespace {

constexpr std::size_t kMaxLength = 255;

bool allBytesAllowed(const std::string& text) {
  return quillnote::detail::allBytesAllowed(reinterpret_cast<const unsigned char*>(text.data()),
                                            text.size());
}
}  // namespace

CommonMessageProperties::ErrorCode CommonMessageProperties::validateType(const std::string& type) {
  if (type.empty()) return EmptyValue;
  if (type.size() > kMaxLength) return ValueTooLong;
  return allBytesAllowed(type) ? NoError : InvalidCharacter;
}

CommonMessageProperties::ErrorCode CommonMessageProperties::validateTopic(const std::string& topic,
                                                                          bool allowEmpty) {
  if (!allowEmpty && topic.empty()) return EmptyValue;
  if (topic.size() > kMaxLength) return ValueTooLong;
  if (topic.empty()) return NoError;
  return allBytesAllowed(topic) ? NoError : InvalidCharacter;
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

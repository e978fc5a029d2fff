/*
 * Answers whether a type, topic or priority is acceptable, and puts the resulting error code into
 * words. The text validators only unpack the string and hand it to shared rules in
 * quillnote::detail, while the priority range is tested here. Both public wording functions read
 * from the same describe switch, so a new code needs one new case there.
 */
#include <quillnote/properties.h>

#include <string>

#include "internal/text_rules.h"

CommonMessageProperties::ErrorCode CommonMessageProperties::validateType(const std::string& type) {
  // The size travels with the pointer, so a NUL inside the string does not end the text early.
  return quillnote::detail::typeRule(type.data(), type.size());
}

CommonMessageProperties::ErrorCode CommonMessageProperties::validateTopic(const std::string& topic,
                                                                          bool allowEmpty) {
  return quillnote::detail::topicRule(topic.data(), topic.size(), allowEmpty);
}

CommonMessageProperties::ErrorCode CommonMessageProperties::validatePriority(int priority) {
  return priority >= 0 && priority <= 2 ? NoError : InvalidPriority;
}

namespace quillnote {
namespace {

// Both pointers refer to string literals, so they stay valid after the temporary Description is
// gone and callers never free them.
struct Description {
  const char* name;
  const char* reason;
};

// One place that says each code in words, so a name and its reason cannot drift apart.
Description describe(CommonMessageProperties::ErrorCode code) {
  // There is no default case; a number that matches no enumerator, such as one cast from an int,
  // drops out of the switch to the unknown answer.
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
    case CommonMessageProperties::FieldMissing:
      return {"FieldMissing", "the field is missing"};
    case CommonMessageProperties::FieldRepeated:
      return {"FieldRepeated", "the field was given twice"};
    case CommonMessageProperties::NullIdentifier:
      return {"NullIdentifier", "the identifier is the null identifier, which names no message"};
    case CommonMessageProperties::ReplyMismatch:
      return {"ReplyMismatch", "the reply does not fit its request"};
    case CommonMessageProperties::InvalidUtf8:
      return {"InvalidUtf8", "the text is not valid UTF-8"};
  }
  return {"UnknownErrorCode", "unknown error code"};
}

}  // namespace

// The name repeats the enumerator's spelling, while the reason is prose that can be built into a
// longer sentence.
const char* errorCodeName(CommonMessageProperties::ErrorCode code) { return describe(code).name; }

const char* errorCodeReason(CommonMessageProperties::ErrorCode code) {
  return describe(code).reason;
}

}  // namespace quillnote

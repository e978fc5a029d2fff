/*
 * Passes each text's own pointer and size to the shared rules, so a null byte inside it doesn't
 * shorten it; a priority is judged here and is accepted from 0 to 2.
 */
#include <quillnote/properties.h>

#include <string>

#include "internal/text_rules.h"

CommonMessageProperties::ErrorCode CommonMessageProperties::validateType(const std::string& type) {
  return quillnote::detail::typeRule(type.data(), type.size());
}

CommonMessageProperties::ErrorCode CommonMessageProperties::validateTopic(const std::string& topic,
                                                                          bool allowEmpty) {
  return quillnote::detail::topicRule(topic.data(), topic.size(), allowEmpty);
}

CommonMessageProperties::ErrorCode CommonMessageProperties::validatePriority(int priority) {
  return priority >= 0 && priority <= 2 ? NoError : InvalidPriority;
}

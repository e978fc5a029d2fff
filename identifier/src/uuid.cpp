#include <quillnote/uuid.h>

#include <ostream>

#include "generator.h"

namespace {
// Generates before allocating, so a failed allocation costs no keystream, and returns the text
// by value so that it is built in value_ directly (one allocation, no assign into an empty
// string).
std::string generatedText() {
  char text[quillnote::detail::kIdentifierLength];
  quillnote::detail::generateIdentifier(text);
  return {text, sizeof text};
}
}  // namespace

UUId::UUId() : value_(generatedText()) {}

void UUId::setValue(const std::string& value) { value_ = value; }

std::ostream& operator<<(std::ostream& out, const UUId& id) { return out << id.getValue(); }

#include <quillnote/uuid.h>

#include <ostream>

#include "generator.h"

UUId::UUId() {
  char text[quillnote::detail::kIdentifierLength];
  quillnote::detail::generateIdentifier(text);
  value_.assign(text, sizeof text);
}

void UUId::setValue(const std::string& value) { value_ = value; }

std::ostream& operator<<(std::ostream& out, const UUId& id) { return out << id.getValue(); }

// 1.1's UUId() text, as its uuid.cpp made it: generated, then returned by value, from a shared
// library of its own built as the identifier library is (position-independent code, hidden
// symbols, initial-exec TLS), so that the pairing compares generators and not linkage.
#include <string>

#include "generator.h"

namespace quillnote {
namespace before {

__attribute__((visibility("default"))) std::string generatedText() {
  char text[kIdentifierLength];
  generateIdentifier(text);
  return {text, sizeof text};
}

}  // namespace before
}  // namespace quillnote

#include <quillnote/uuid.h>

#include <cstdint>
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

UUId::UUId(const std::string& text) : value_(text) {}

void UUId::setValue(const std::string& value) { value_ = value; }

std::ostream& operator<<(std::ostream& out, const UUId& id) { return out << id.getValue(); }

namespace quillnote {
namespace {
// Both texts of a pair, generated before either is allocated.
struct PairText {
  char texts[2 * detail::kIdentifierLength];
  PairText() { detail::generateIdentifierPair(texts); }
};
}  // namespace

// The temporary PairText lives until the delegated constructor has run.
IdentifierPair::IdentifierPair() : IdentifierPair(PairText().texts) {}

namespace {
// The value of a lowercase hexadecimal digit, or -1 for any other byte.
int hexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

bool creationTime(const UUId& id, std::chrono::system_clock::time_point& time) noexcept {
  const std::string& text = id.getValue();
  if (text.size() != detail::kIdentifierLength) return false;
  std::uint64_t millis = 0;
  for (std::size_t i = 0; i < detail::kIdentifierLength; ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
      continue;
    }
    const int digit = hexDigit(c);
    if (digit < 0) return false;
    if (i < 13) millis = (millis << 4) | static_cast<std::uint64_t>(digit);  // 48 bits of time
  }
  if (text[14] != '7') return false;
  const int variant = hexDigit(text[19]);
  if (variant < 8 || variant > 11) return false;
  using std::chrono::system_clock;
  const auto limit =
      std::chrono::duration_cast<std::chrono::milliseconds>(system_clock::duration::max()).count();
  if (millis > static_cast<std::uint64_t>(limit)) return false;
  time = system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(millis))));
  return true;
}

}  // namespace quillnote

#include <quillnote/uuid.h>

#include <cstdint>
#include <ostream>
#include <ratio>

#include "generator/generator.h"
#include "text/canonical_text.h"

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

// The width is consumed, not applied, as by the record printers: an identifier is always its 36
// characters, and the width cannot pad whatever is written next.
std::ostream& operator<<(std::ostream& out, const UUId& id) {
  out.width(0);
  return out << id.getValue();
}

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
// The value of a lowercase hexadecimal digit of a text canonicalPrefix has passed.
std::uint64_t hexDigit(char c) noexcept {
  return static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
}
}  // namespace

bool creationTime(const UUId& id, std::chrono::system_clock::time_point& time) noexcept {
  const std::string& text = id.getValue();
  if (!detail::isCanonical(text.data(), text.size())) return false;
  std::uint64_t millis = 0, sub = 0;
  for (std::size_t i = 0; i < 13; ++i)  // 48 bits of time
    if (i != 8) millis = (millis << 4) | hexDigit(text[i]);
  for (std::size_t i = 15; i < 18; ++i) sub = (sub << 4) | hexDigit(text[i]);  // 12 more
  if (text[14] != '7') return false;
  const std::uint64_t variant = hexDigit(text[19]);
  if (variant < 8 || variant > 11) return false;
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  using Duration = std::chrono::system_clock::duration;
  using Ticks =
      std::chrono::duration<std::int64_t, std::ratio<1, 1000 * detail::kTicksPerMillisecond>>;
  const auto limit = duration_cast<milliseconds>(Duration::max()).count();
  if (millis > static_cast<std::uint64_t>(limit)) return false;
  // Apart: the whole time in ticks would overflow the conversion's intermediate product.
  const Duration whole =
      duration_cast<Duration>(milliseconds(static_cast<milliseconds::rep>(millis)));
  const Duration part = duration_cast<Duration>(Ticks(static_cast<Ticks::rep>(sub)));
  if (part > Duration::max() - whole) return false;
  time = std::chrono::system_clock::time_point(whole + part);
  return true;
}

}  // namespace quillnote

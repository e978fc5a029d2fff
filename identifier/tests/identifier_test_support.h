// What the identifier tests share: the canonical form and the fields of a generated text.
#ifndef QUILLNOTE_IDENTIFIER_TEST_SUPPORT_H
#define QUILLNOTE_IDENTIFIER_TEST_SUPPORT_H

#include <quillnote/uuid.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

inline bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Canonical RFC 9562 version 7 text: 8-4-4-4-12 lowercase hex, version 7, variant 10.
inline ::testing::AssertionResult isCanonicalV7(const std::string& text) {
  if (text.size() != 36)
    return ::testing::AssertionFailure() << text << " has length " << text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != '-' : !isLowerHex(text[i]))
      return ::testing::AssertionFailure() << text << " is malformed at " << i;
  }
  if (text[14] != '7') return ::testing::AssertionFailure() << text << " is not version 7";
  if (std::string("89ab").find(text[19]) == std::string::npos)
    return ::testing::AssertionFailure() << text << " has the wrong variant";
  return ::testing::AssertionSuccess();
}

inline std::uint64_t millisOf(const std::string& text) {
  return std::stoull(text.substr(0, 8) + text.substr(9, 4), nullptr, 16);
}

// The 26-bit counter: the 12 bits after the version digit and the 14 after the variant bits.
inline std::uint32_t counterOf(const std::string& text) {
  const auto high = std::stoul(text.substr(15, 3), nullptr, 16);
  const auto low = std::stoul(text.substr(19, 4), nullptr, 16) & 0x3fffu;
  return static_cast<std::uint32_t>(high << 14 | low);
}

// The 48 fresh keystream bits: the last group.
inline std::uint64_t freshOf(const std::string& text) {
  return std::stoull(text.substr(24), nullptr, 16);
}

inline std::uint64_t clockMillis() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

inline std::vector<std::string> generate(std::size_t count) {
  std::vector<std::string> texts;
  texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) texts.push_back(UUId().getValue());
  return texts;
}

}  // namespace

#endif  // QUILLNOTE_IDENTIFIER_TEST_SUPPORT_H

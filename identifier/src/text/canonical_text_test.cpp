// The canonical-form check both libraries use: each fast path against the plain reference, for
// every length up to past 36, every position and every byte value, on a text cut from a buffer
// whose next bytes would pass (so that a path reading past the size is seen).
#include "text/canonical_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

namespace detail = quillnote::detail;

// Written out apart from fitsCanonical, so that a fault there is not shared by the reference.
std::size_t reference(const std::string& text, std::size_t size) {
  for (std::size_t i = 0; i < size && i < 36; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const bool fits =
        hyphen ? byte == '-' : (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
    if (!fits) return i;
  }
  return size < 36 ? size : 36;
}

void expectAgrees(const std::string& text, std::size_t size) {
  const std::size_t expected = reference(text, size);
  ASSERT_EQ(detail::canonicalPrefixByBytes(text.data(), size), expected);
  ASSERT_EQ(detail::canonicalPrefixByWords(text.data(), size), expected);
#if defined(__SSE2__)
  ASSERT_EQ(detail::canonicalPrefixBySse2(text.data(), size), expected);
#endif
  ASSERT_EQ(detail::canonicalPrefix(text.data(), size), expected);
  ASSERT_EQ(detail::isCanonical(text.data(), size), size == 36 && expected == 36);
}

TEST(CanonicalText, EveryPathAgreesWithTheReferenceAtEveryLengthPositionAndByte) {
  // Every digit and letter of the form in turn, and canonical bytes after the end.
  const std::string texts[] = {"0123abcd-ef45-6789-abcd-ef0123456789-0123abcd",
                               "fedcba98-7654-3210-fedc-ba9876543210-fedcba98",
                               "00000000-0000-0000-0000-000000000000-00000000"};
  for (std::string text : texts) {
    for (std::size_t size = 0; size <= 40; ++size) {
      SCOPED_TRACE("size " + std::to_string(size) + " of " + text);
      ASSERT_NO_FATAL_FAILURE(expectAgrees(text, size));
      for (std::size_t position = 0; position < size; ++position) {
        const char kept = text[position];
        for (int byte = 0; byte < 256; ++byte) {
          text[position] = static_cast<char>(byte);
          ASSERT_NO_FATAL_FAILURE(expectAgrees(text, size))
              << "byte " << byte << " at " << position;
        }
        text[position] = kept;
      }
    }
  }
}

TEST(CanonicalText, TheReservedIdentifiersAreExactlyTheNilAndTheMax) {
  EXPECT_TRUE(detail::isReservedIdentifier(detail::kNilIdentifierText, 36));
  EXPECT_TRUE(detail::isReservedIdentifier(detail::kMaxIdentifierText, 36));
  std::string nil = detail::kNilIdentifierText, max = detail::kMaxIdentifierText;
  for (std::size_t i = 0; i < 36; ++i) {
    if (detail::isHyphenPosition(i)) continue;
    std::string a = nil, b = max;
    a[i] = '1';
    b[i] = 'e';
    EXPECT_FALSE(detail::isReservedIdentifier(a.data(), a.size())) << a;
    EXPECT_FALSE(detail::isReservedIdentifier(b.data(), b.size())) << b;
  }
  EXPECT_FALSE(detail::isReservedIdentifier(detail::kNilIdentifierText, 35));
}

}  // namespace

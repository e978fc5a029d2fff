// Identifiers found by their text: IdentifierHash and IdentifierEqual against std::hash<UUId> and
// operator==, and, as C++20, lookups by text that build no UUId.
#include <gtest/gtest.h>

#include <quillnote/uuid.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#if defined(QUILLNOTE_COUNTING_ALLOCATOR)
#include "counting_allocator.h"
#endif

namespace {

using quillnote::IdentifierEqual;
using quillnote::IdentifierHash;

// Takes all 36 ordered pairs of six distinct texts, so equality is expected only where a text
// meets itself. The two identifiers differ in their last digit alone, and the text with a NUL gets
// its length, 10, because a plain literal would end at "nul".
TEST(IdentifierLookup, HashAndEqualityAgreeAcrossTheThreeForms) {
  const std::string texts[] = {"",
                               "x",
                               "01a29fa3-0a44-731b-9777-5b3326c454f0",
                               "01a29fa3-0a44-731b-9777-5b3326c454f1",
                               std::string("nul\0inside", 10),
                               std::string(1000, 'q')};
  const IdentifierHash hash;
  const IdentifierEqual equal;
  for (const std::string& a : texts) {
    SCOPED_TRACE(a.substr(0, 40));
    const UUId id(a);
    const std::string_view view(a);
    // A container files an entry under the hash of its UUId but searches with the hash of the
    // text, so a differing value would look in the wrong bucket.
    EXPECT_EQ(hash(id), std::hash<UUId>()(id));
    EXPECT_EQ(hash(a), std::hash<UUId>()(id));
    EXPECT_EQ(hash(view), std::hash<UUId>()(id));
    for (const std::string& b : texts) {
      const UUId other(b);
      const std::string_view otherView(b);
      const bool same = id == other;
      EXPECT_EQ(equal(id, other), same);
      EXPECT_EQ(equal(id, b), same);
      EXPECT_EQ(equal(a, other), same);
      EXPECT_EQ(equal(id, otherView), same);
      EXPECT_EQ(equal(view, other), same);
      EXPECT_EQ(equal(a, otherView), same);
      EXPECT_EQ(equal(view, b), same);
    }
  }
}

TEST(IdentifierLookup, FindsByTextWithoutBuildingAnIdentifier) {
  std::unordered_map<UUId, int, IdentifierHash, IdentifierEqual> pending;
  std::unordered_set<UUId, IdentifierHash, IdentifierEqual> seen;
  // Values 0 to 99 fill the map, so 1000 below can only be the wanted entry.
  for (int i = 0; i < 100; ++i) {
    const UUId id;
    pending.emplace(id, i);
    seen.insert(id);
  }
  const UUId wanted;
  pending.emplace(wanted, 1000);
  seen.insert(wanted);
  // The bytes as they sit in a receive buffer, not terminated.
  const std::string buffer = "<" + wanted.getValue() + ">";
  const std::string_view onWire(buffer.data() + 1, wanted.getValue().size());
  // Copied before counting starts, since a 36-character string may allocate.
  const std::string asText = wanted.getValue();
  // As long as an identifier but one byte early: '<' and the first 35 characters, which match no
  // key.
  const std::string_view missing(buffer.data(), wanted.getValue().size());

#if defined(QUILLNOTE_COUNTING_ALLOCATOR)
  quillnote_alloc::arm(quillnote_alloc::Mode::kFromNthOn, 0);
#endif
  // Results are only stored here and checked after disarm, so that the count covers the five
  // lookups and not the test's own expectations.
  const auto byView = pending.find(onWire);
  const auto byText = pending.find(asText);
  const bool inSet = seen.contains(onWire);
  const auto none = pending.find(missing);
  const auto noneCount = seen.count(missing);
#if defined(QUILLNOTE_COUNTING_ALLOCATOR)
  const quillnote_alloc::Report report = quillnote_alloc::disarm();
  EXPECT_EQ(report.allocations, 0);
#endif
  // Stops the test before an end iterator could be dereferenced.
  ASSERT_NE(byView, pending.end());
  EXPECT_EQ(byView->second, 1000);
  EXPECT_EQ(byText, byView);
  EXPECT_TRUE(inSet);
  EXPECT_EQ(none, pending.end());
  EXPECT_EQ(noneCount, 0u);
}

}  // namespace

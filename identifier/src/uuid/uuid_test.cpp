#include <quillnote/uuid.h>

#include "identifier_test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/functional/hash.hpp>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <list>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

TEST(IdentifierText, IsCanonicalVersion7WithCurrentTime) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const UUId id;
  EXPECT_TRUE(isCanonicalV7(id.getValue()));
  const auto millis = static_cast<std::int64_t>(millisOf(id.getValue()));
  EXPECT_GE(millis, before);
  EXPECT_LT(millis, before + 60 * 1000);
}

TEST(IdentifierText, NeverEqualsTheNullIdentifier) {
  UUId null;
  null.setValue("00000000-00000-00000-0000");
  EXPECT_NE(UUId(), null);
}

// 200k identifiers: thousands in each millisecond, and many milliseconds (a new seed each).
TEST(IdentifierOrder, StrictlyIncreasesWithinAThread) {
  const std::vector<std::string> texts = generate(200000);
  for (std::size_t i = 1; i < texts.size(); ++i) {
    ASSERT_LT(texts[i - 1], texts[i]) << "at " << i;
  }
  for (const std::string& text : {texts.front(), texts[texts.size() / 2], texts.back()}) {
    EXPECT_TRUE(isCanonicalV7(text));
  }
  UUId a, b;
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
}

TEST(IdentifierUniqueness, NoDuplicatesAcrossSixteenThreads) {
  constexpr int kThreads = 16;
  constexpr std::size_t kPerThread = 20000;
  std::vector<std::vector<std::string>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&results, t] { results[t] = generate(kPerThread); });
  for (auto& thread : threads) thread.join();
  std::unordered_set<std::string> seen;
  for (const auto& texts : results) {
    for (const auto& text : texts) ASSERT_TRUE(seen.insert(text).second) << "duplicate " << text;
  }
  EXPECT_EQ(seen.size(), kThreads * kPerThread);
}

// Children forked after the parent has used the generator must key themselves afresh: none of
// their identifiers may repeat the parent's or each other's, including the parent's next ones.
TEST(IdentifierUniqueness, ForkedChildrenDoNotReplayTheParent) {
  constexpr int kChildren = 4;
  constexpr std::size_t kPerProcess = 2000;
  std::vector<std::string> all = generate(10);  // the parent's stream is in use before fork

  std::list<ChildProcess> children;  // constructed in place: a child is neither copied nor moved
  for (int c = 0; c < kChildren; ++c) {
    children.emplace_back([](int fd) {
      std::string out;
      for (const std::string& text : generate(kPerProcess)) out += text;
      writeAllOrExit(fd, out);
    });
  }
  for (const std::string& text : generate(kPerProcess)) all.push_back(text);
  for (ChildProcess& child : children) {
    std::string in;
    ASSERT_TRUE(child.finish(in));
    ASSERT_EQ(in.size(), kPerProcess * 36);
    for (std::size_t i = 0; i < in.size(); i += 36) all.push_back(in.substr(i, 36));
  }
  std::unordered_set<std::string> seen;
  for (const std::string& text : all)
    EXPECT_TRUE(seen.insert(text).second) << "repeated after fork: " << text;
}

long virtualKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 7, "VmSize:") == 0) return std::stol(line.substr(7));
  }
  return -1;
}

// tExitMaker is constructed before the thread's first identifier, so its destructor runs at thread
// exit after the identifier's own: the identifier made then must still be sound and ordered, and
// no page may outlive the thread (200 leaked pages would be 800 KiB).
TEST(IdentifierThreadExit, GenerationInALaterThreadLocalDestructor) {
  auto run = [](std::string* before, std::string* late) {
    std::thread([before, late] {
      tExitMaker.out = late;
      *before = UUId().getValue();
    }).join();
  };
  std::string before, late;
  run(&before, &late);
  EXPECT_TRUE(isCanonicalV7(late));
  EXPECT_LT(before, late);

  const long startKiB = virtualKiB();
  for (int i = 0; i < 200; ++i) run(&before, &late);
  const long grownKiB = virtualKiB() - startKiB;
#if !defined(QUILLNOTE_TEST_SANITIZED)  // sanitizer runtimes map memory per thread of their own
  EXPECT_LT(grownKiB, 400) << "pages mapped after the thread-exit wipe are never unmapped";
#else
  (void)grownKiB;
#endif
}

TEST(IdentifierValue, SetValueKeepsAnyTextUnchanged) {
  const std::string texts[] = {"00000000-00000-00000-0000", "", "not an identifier",
                               std::string("\0\x01\xff", 3), std::string(10000, 'x')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    UUId a, b;
    a.setValue(text);
    b.setValue(text);
    EXPECT_EQ(a.getValue(), text);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a != b);
  }
}

TEST(IdentifierValue, CopiesCompareEqualAndGeneratedOnesDiffer) {
  const UUId a;
  UUId copy(a);
  EXPECT_EQ(copy, a);
  UUId assigned;
  EXPECT_NE(assigned, a);
  assigned = a;
  EXPECT_EQ(assigned, a);
}

TEST(IdentifierValue, HashesAndPrintsTheText) {
  UUId a, b;
  b.setValue(a.getValue());
  EXPECT_EQ(std::hash<UUId>()(a), std::hash<UUId>()(b));
  EXPECT_EQ(boost::hash<UUId>()(a), hash_value(b));
  EXPECT_EQ(std::hash<UUId>()(a), std::hash<std::string>()(a.getValue()));
  std::unordered_set<UUId> set{a, b, UUId()};
  EXPECT_EQ(set.size(), 2u);
  std::ostringstream out;
  out << a;
  EXPECT_EQ(out.str(), a.getValue());
}

// The width is consumed, not applied, as the record printers consume it: whatever the width,
// fill and adjustment, an identifier is written as its text alone, and what follows it is not
// padded either.
TEST(IdentifierValue, PrintingConsumesTheWidthWithoutPadding) {
  const UUId id;
  const UUId odd(std::string("short"));  // kept text is printed as it is, unpadded too
  const struct {
    const char* name;
    int width;
    std::ios_base::fmtflags adjust;
  } kCases[] = {
      {"wider, right", 40, std::ios_base::right},       {"wider, left", 40, std::ios_base::left},
      {"wider, internal", 40, std::ios_base::internal}, {"as wide", 36, std::ios_base::right},
      {"narrower", 10, std::ios_base::right},           {"none", 0, std::ios_base::right},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const UUId* printed : {&id, &odd}) {
      std::ostringstream out;
      out.fill('*');
      out.setf(c.adjust, std::ios_base::adjustfield);
      out << std::setw(c.width) << *printed << '|' << "next";
      EXPECT_EQ(out.str(), printed->getValue() + "|next");
      EXPECT_EQ(out.width(), 0);
      EXPECT_TRUE(out.good());
    }
  }
}

}  // namespace

// The fields of generated identifiers, read back from real ones: what whole-identifier tests
// miss (a counter that starts from a fixed value, fresh bits that are not renewed or stuck, a
// time field that runs ahead, a child that follows its parent).
//
// The statistical checks are sized so that a correct generator fails each with probability
// below 1e-9; the bound is worked out beside each.
#include <quillnote/uuid.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "identifier_test_support.h"

namespace {

constexpr std::uint32_t kSeedLimit = std::uint32_t{1}
                                     << 25;  // seeds keep the counter's top bit clear

// Within one millisecond the counter counts up by one; fresh bits never repeat in a thread.
// False failure: two of 20,000 consecutive 48-bit draws equal, at most 20,000 / 2^48 = 7.1e-11;
// two of 700 spread-out samples equal, at most 700^2 / 2 / 2^48 = 8.7e-10. Together < 1e-9.
TEST(IdentifierLayout, CounterCountsByOneAndFreshBitsNeverRepeat) {
  const std::vector<std::string> texts = generate(20301);
  std::unordered_set<std::uint64_t> sampled;
  std::size_t sameMillisecond = 0;
  for (std::size_t i = 1; i < texts.size(); ++i) {
    const std::string& a = texts[i - 1];
    const std::string& b = texts[i];
    ASSERT_NE(freshOf(a), freshOf(b)) << "fresh bits not renewed at " << i;
    if (millisOf(a) == millisOf(b)) {
      ASSERT_EQ(counterOf(b), counterOf(a) + 1) << a << " then " << b;
      ++sameMillisecond;
    }
    if (i % 29 == 0) {
      ASSERT_TRUE(sampled.insert(freshOf(b)).second) << "repeated at " << i;
    }
  }
  EXPECT_EQ(sampled.size(), 700u);
  EXPECT_GT(sameMillisecond, 0u) << "no two identifiers shared a millisecond: nothing counted";
}

// The first identifier of each new millisecond shows the seed: below 2^25 (the rollover guard),
// and each of its 25 bits and of the 48 fresh bits takes both values across 40 milliseconds.
// False failure: 73 bits each constant over 40 draws, at most 73 * 2^-39 = 1.3e-10.
TEST(IdentifierLayout, CounterIsSeededAfreshEachMillisecondAndEveryBitVaries) {
  constexpr int kMilliseconds = 40;
  std::uint32_t seedOnes = 0, seedZeros = 0;
  std::uint64_t freshOnes = 0, freshZeros = 0;
  std::string previous = UUId().getValue();
  for (int i = 0; i < kMilliseconds; ++i) {
    while (clockMillis() <= millisOf(previous)) {
    }
    const std::string first = UUId().getValue();
    ASSERT_GT(millisOf(first), millisOf(previous));
    const std::uint32_t seed = counterOf(first);
    EXPECT_LT(seed, kSeedLimit) << first;
    seedOnes |= seed;
    seedZeros |= ~seed;
    freshOnes |= freshOf(first);
    freshZeros |= ~freshOf(first);
    previous = first;
  }
  EXPECT_EQ(seedOnes & (kSeedLimit - 1), kSeedLimit - 1) << "a seed bit was never 1";
  EXPECT_EQ(seedZeros & (kSeedLimit - 1), kSeedLimit - 1) << "a seed bit was never 0";
  const std::uint64_t all48 = (std::uint64_t{1} << 48) - 1;
  EXPECT_EQ(freshOnes & all48, all48) << "a fresh bit was never 1";
  EXPECT_EQ(freshZeros & all48, all48) << "a fresh bit was never 0";
}

// A thread generating as fast as it can for 400 ms never stamps an identifier ahead of the clock
// by more than 1 ms, and the counter holds 100 times what it made per millisecond. (A wall clock
// stepped back by more than 1 ms during the run would fail it; identifiers then keep the last
// millisecond by design.)
TEST(IdentifierLayout, ATightLoopDoesNotRunTheTimeFieldAhead) {
  const std::uint64_t start = clockMillis();
  std::uint64_t made = 0, lead = 0, now = start;
  while (now < start + 400) {
    const UUId id;
    now = clockMillis();
    const std::uint64_t millis = millisOf(id.getValue());
    if (millis > now && millis - now > lead) lead = millis - now;
    ++made;
  }
  EXPECT_LE(lead, 1u) << "time field ran " << lead << " ms ahead";
  const std::uint64_t perMillisecond = made / (now - start) + 1;
  EXPECT_LE(100 * perMillisecond, kSeedLimit) << perMillisecond << " per millisecond";
  std::printf("%llu identifiers per millisecond\n",
              static_cast<unsigned long long>(perMillisecond));
}

TEST(IdentifierPair, TwoIdentifiersFromOneReadingInOrder) {
  const UUId before;
  const quillnote::IdentifierPair pair;
  const UUId after;
  EXPECT_TRUE(isCanonicalV7(pair.first.getValue()));
  EXPECT_TRUE(isCanonicalV7(pair.second.getValue()));
  EXPECT_LT(before, pair.first);
  EXPECT_LT(pair.first, pair.second);
  EXPECT_LT(pair.second, after);
  // One clock reading: the second is the next through the counter (2^25 values are left after
  // any seed, so the pair never straddles a borrowed millisecond).
  EXPECT_EQ(millisOf(pair.second.getValue()), millisOf(pair.first.getValue()));
  EXPECT_EQ(counterOf(pair.second.getValue()), counterOf(pair.first.getValue()) + 1);
  EXPECT_NE(freshOf(pair.second.getValue()), freshOf(pair.first.getValue()));
  std::set<std::string> seen;
  std::string last = after.getValue();
  for (int i = 0; i < 20000; ++i) {
    const quillnote::IdentifierPair next;
    ASSERT_LT(last, next.first.getValue());
    ASSERT_LT(next.first, next.second);
    last = next.second.getValue();
    ASSERT_TRUE(seen.insert(next.first.getValue()).second);
    ASSERT_TRUE(seen.insert(next.second.getValue()).second);
  }
}

// Reads everything from fd into a string.
std::string drain(int fd) {
  std::string in;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) in.append(buffer, static_cast<std::size_t>(n));
  return in;
}

void writeAll(int fd, const std::string& out) {
  const char* data = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    const ssize_t n = write(fd, data, left);
    if (n <= 0) _exit(2);
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

// The child of a fork starts with its parent's counter; in the millisecond the parent was in,
// none of the child's identifiers may take a counter value the parent takes, and the child's own
// order (from the parent's last identifier on) holds. Eight forks, each right after an
// identifier, so that parent and child generate in that millisecond; singles and pairs alike.
TEST(IdentifierFork, ChildDoesNotReuseItsParentsCounterValues) {
  constexpr int kRounds = 8;
  constexpr int kPerProcess = 300;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const std::string atFork = UUId().getValue();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    auto run = [] {
      std::string out;
      for (int i = 0; i < kPerProcess; ++i) {
        if (i % 2 == 0) {
          out += UUId().getValue();
        } else {
          const quillnote::IdentifierPair pair;
          out += pair.first.getValue() + pair.second.getValue();
        }
      }
      return out;
    };
    if (pid == 0) {
      close(fds[0]);
      writeAll(fds[1], run());
      _exit(0);
    }
    close(fds[1]);
    const std::string parentTexts = run();
    const std::string childTexts = drain(fds[0]);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(childTexts.size(), parentTexts.size());

    const std::uint64_t forkMillis = millisOf(atFork);
    std::set<std::uint32_t> parentCounters{counterOf(atFork)};
    for (std::size_t i = 0; i < parentTexts.size(); i += 36) {
      const std::string text = parentTexts.substr(i, 36);
      if (millisOf(text) == forkMillis) parentCounters.insert(counterOf(text));
    }
    std::string previous = atFork;
    for (std::size_t i = 0; i < childTexts.size(); i += 36) {
      const std::string text = childTexts.substr(i, 36);
      ASSERT_TRUE(isCanonicalV7(text));
      ASSERT_LT(previous, text) << "the child's order broke at " << i / 36;
      previous = text;
      if (millisOf(text) == forkMillis) {
        EXPECT_EQ(parentCounters.count(counterOf(text)), 0u) << "the child reused " << text;
      }
    }
  }
}

}  // namespace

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

constexpr std::uint32_t kSeedLimit = std::uint32_t{1} << 13;  // the counter's top bit clear

// Within one tick the counter counts up by one; fresh bits never repeat in a thread. A tick is
// shorter than an identifier takes in some builds, so pairs (one clock reading for both) are
// mixed in: those always share a tick.
// False failure: two of 20,000 consecutive 48-bit draws equal, at most 20,000 / 2^48 = 7.1e-11;
// two of 700 spread-out samples equal, at most 700^2 / 2 / 2^48 = 8.7e-10. Together < 1e-9.
TEST(IdentifierLayout, CounterCountsByOneAndFreshBitsNeverRepeat) {
  std::vector<std::string> texts;
  while (texts.size() < 20301) {
    if (texts.size() % 3 == 0) {
      const quillnote::IdentifierPair pair;
      texts.push_back(pair.first.getValue());
      texts.push_back(pair.second.getValue());
    } else {
      texts.push_back(UUId().getValue());
    }
  }
  texts.resize(20301);
  std::unordered_set<std::uint64_t> sampled;
  std::size_t sameTick = 0;
  for (std::size_t i = 1; i < texts.size(); ++i) {
    const std::string& a = texts[i - 1];
    const std::string& b = texts[i];
    ASSERT_NE(freshOf(a), freshOf(b)) << "fresh bits not renewed at " << i;
    if (tickOf(a) == tickOf(b)) {
      ASSERT_EQ(counterOf(b), counterOf(a) + 1) << a << " then " << b;
      ++sameTick;
    }
    if (i % 29 == 0) {
      ASSERT_TRUE(sampled.insert(freshOf(b)).second) << "repeated at " << i;
    }
  }
  EXPECT_EQ(sampled.size(), 700u);
  EXPECT_GT(sameTick, 0u) << "no two identifiers shared a tick: nothing counted";
}

// The first identifier of each new tick shows the seed: below 2^13 (the rollover guard), and
// each of its 13 bits and of the 48 fresh bits takes both values across 40 ticks.
// False failure: 61 bits each constant over 40 draws, at most 61 * 2^-39 = 1.1e-10.
TEST(IdentifierLayout, CounterIsSeededAfreshEachTickAndEveryBitVaries) {
  constexpr int kTicks = 40;
  std::uint32_t seedOnes = 0, seedZeros = 0;
  std::uint64_t freshOnes = 0, freshZeros = 0;
  std::string previous = UUId().getValue();
  for (int i = 0; i < kTicks; ++i) {
    while (clockTicks() <= tickOf(previous)) {
    }
    const std::string first = UUId().getValue();
    ASSERT_GT(tickOf(first), tickOf(previous));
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
// by more than 1 ms, and the counter holds 100 times what it made per tick. (A wall clock
// stepped back by more than 1 ms during the run would fail it; identifiers then keep the last
// tick by design.)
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
  const std::uint64_t perTick = perMillisecond / 4096 + 1;
  EXPECT_LE(100 * perTick, kSeedLimit) << perTick << " per tick";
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
  // One clock reading: the second is the next through the counter (2^13 values are left after
  // any seed, so the pair never straddles a borrowed tick).
  EXPECT_EQ(tickOf(pair.second.getValue()), tickOf(pair.first.getValue()));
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

// The child of a fork starts with its parent's sequence and leaves the tick its parent was in:
// none of the child's identifiers falls in that tick, so none takes a time and counter the parent
// took there, and the child's own order (from the parent's last identifier on) holds. Eight
// forks, each right after an identifier, so that parent and child generate in that tick and just
// after it; singles and pairs alike.
TEST(IdentifierFork, ChildLeavesItsParentsTick) {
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

    const std::uint64_t forkTick = tickOf(atFork);
    std::string previous = atFork;
    std::set<std::string> child;
    for (std::size_t i = 0; i < childTexts.size(); i += 36) {
      const std::string text = childTexts.substr(i, 36);
      ASSERT_TRUE(isCanonicalV7(text));
      ASSERT_LT(previous, text) << "the child's order broke at " << i / 36;
      previous = text;
      EXPECT_GT(tickOf(text), forkTick) << "the child stayed in its parent's tick: " << text;
      child.insert(text);
    }
    for (std::size_t i = 0; i < parentTexts.size(); i += 36) {
      EXPECT_EQ(child.count(parentTexts.substr(i, 36)), 0u) << "the child repeated its parent";
    }
  }
}

}  // namespace

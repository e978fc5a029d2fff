// fork() from a signal handler at any instruction of a generation, for real: one thread
// generates without pause while the test signals it 2,000 times, and each handler forks. The
// child goes on from wherever the signal landed, finishes the identifier in progress and makes
// one more. Neither may carry a wiped key's bits or its parent's or a sibling's.
//
// The thread calls the generator's non-allocating entry directly: UUId() allocates its text, and
// fork() in a handler that interrupted an allocation would wait for good for malloc's lock.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "generator/generator.h"
#include "identifier_test_support.h"

namespace {

constexpr int kForks = 2000;
constexpr long kRing = 64;
constexpr int kAfter = 4;  // the parent's identifiers recorded after each fork

char gRing[kRing][36];
std::atomic<long> gIndex{0};  // the generation in progress (or just done, not yet counted)
volatile sig_atomic_t gInChild = 0;
std::atomic<int> gRound{0};     // the round the test signals for
std::atomic<int> gForked{0};    // the last round whose fork the parent has seen
std::atomic<int> gRecorded{0};  // the last round whose identifiers the thread has recorded
std::atomic<bool> gStop{false};
std::atomic<long> gForkAt{0};
std::atomic<pid_t> gPid{-1};
int gWriteEnd = -1;
// The parent's text at gForkAt and those after it: fixed storage, so that the thread never
// allocates (a fork in a handler that interrupted an allocation would wait for malloc's lock).
char gParent[kRing + kAfter + 1][36];
int gParentCount = 0;

void onSignal(int) {
  const int saved = errno;
  const long at = gIndex.load(std::memory_order_relaxed);
  const pid_t pid = fork();
  if (pid == 0) {
    gInChild = 1;
  }
  gForkAt.store(at, std::memory_order_relaxed);
  gPid.store(pid, std::memory_order_relaxed);
  if (pid != 0) gForked.store(gRound.load(), std::memory_order_release);
  errno = saved;
}

void childReports() {
  char out[72];
  std::memcpy(out, gRing[gForkAt.load() % kRing], 36);
  quillnote::detail::generateIdentifier(out + 36);
  const char* data = out;
  std::size_t left = sizeof out;
  while (left > 0) {
    const ssize_t n = write(gWriteEnd, data, left);
    if (n <= 0) _exit(2);
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  _exit(0);
}

void generateWithoutPause() {
  for (long i = 0; !gStop.load(std::memory_order_relaxed); ++i) {
    quillnote::detail::generateIdentifier(gRing[i % kRing]);
    if (gInChild) childReports();
    const int forked = gForked.load(std::memory_order_acquire);
    if (forked != gRecorded.load(std::memory_order_relaxed)) {
      const long at = gForkAt.load();
      gParentCount = 0;
      for (long k = at; k <= i && gParentCount < kRing; ++k)
        std::memcpy(gParent[gParentCount++], gRing[k % kRing], 36);
      for (int k = 0; k < kAfter; ++k)
        quillnote::detail::generateIdentifier(gParent[gParentCount++]);
      gRecorded.store(forked, std::memory_order_release);
    }
    gIndex.store(i + 1, std::memory_order_relaxed);
  }
}

TEST(IdentifierSignalFork, TwoThousandForksFromAHandlerRepeatNoIdentifierAndNoFreshBits) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "TSan delivers a signal only at its own points, never inside a generation";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  GTEST_SKIP() << "TSan delivers a signal only at its own points, never inside a generation";
#endif
#endif
  struct sigaction action {};
  action.sa_handler = &onSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, nullptr), 0);
  char first[36];
  quillnote::detail::generateIdentifier(first);  // the process's set-up, before any signal
  std::thread generator([] {
    char text[36];
    quillnote::detail::generateIdentifier(text);  // the thread's page, before any signal
    generateWithoutPause();
  });

  std::set<std::string> parents;
  std::vector<std::string> interrupted, parentAtFork, after;
  int copies = 0;
  for (int round = 0; round < kForks; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    gWriteEnd = fds[1];
    gRound = round + 1;
    pthread_kill(generator.native_handle(), SIGUSR1);
    while (gRecorded.load(std::memory_order_acquire) != round + 1) std::this_thread::yield();
    close(fds[1]);
    std::string in;
    char buffer[128];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
      in.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(gPid.load(), &status, 0), gPid.load());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    ASSERT_EQ(in.size(), 72u) << "round " << round;
    for (int k = 0; k < gParentCount; ++k) parents.emplace(gParent[k], 36);
    parentAtFork.emplace_back(gParent[0], 36);
    interrupted.push_back(in.substr(0, 36));
    after.push_back(in.substr(36));
  }
  gStop = true;
  generator.join();

  // Every identifier a child made after the fork, and every interrupted one it made again, is
  // its own. An interrupted identifier the fork caught after its last check (in the few
  // instructions before it returns, or after it) is the parent's own text, copied by fork as all
  // its memory is: that one is no repeat, and is counted.
  // False failure: two of some 14,000 48-bit draws equal, 14000^2 / 2 / 2^48 = 3.5e-7.
  std::map<std::uint64_t, std::string> fresh;
  for (const std::string& p : parents) fresh.emplace(freshOf(p), p);
  std::set<std::string> made;
  for (int round = 0; round < kForks; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> own{after[round]};
    if (interrupted[round] == parentAtFork[round]) {
      ++copies;
    } else {
      own.push_back(interrupted[round]);
    }
    for (const std::string& t : own) {
      ASSERT_TRUE(isCanonicalV7(t));
      ASSERT_EQ(parents.count(t), 0u) << "a parent's identifier: " << t;
      ASSERT_TRUE(made.insert(t).second) << "a sibling's identifier: " << t;
      const auto added = fresh.emplace(freshOf(t), t);
      ASSERT_TRUE(added.second) << t << " has the fresh bits of " << added.first->second;
    }
    ASSERT_LT(interrupted[round], after[round]);
  }
  RecordProperty("copied_by_fork", copies);
  std::printf("%d of %d interrupted identifiers were complete at the fork\n", copies, kForks);
}

}  // namespace

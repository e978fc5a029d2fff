// The process's first identifier with a fork landing inside its set-up, held there through the
// substitution point. Each case needs a process whose first identifier it makes: CTest runs
// every test of this program in a process of its own.
#include <quillnote/uuid.h>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "identifier_test_support.h"
#include "test_system.h"

namespace {

namespace sys = quillnote_test_system;

#define REQUIRE_FRESH_PROCESS()             \
  if (sys::hooks().atforkCalls.load() != 0) \
  GTEST_SKIP() << "needs a process of its own (run it alone, as CTest does)"

std::atomic<int> gStage{0};  // 1: the set-up is held; 2: it may go on

// Holds the set-up until the test lets it go or 50 ms have passed.
void hold() {
  gStage = 1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  while (gStage.load() != 2 && std::chrono::steady_clock::now() < until) sched_yield();
}

// Holds the set-up until the test lets it go, for cases that need it held for sure: a bound of
// 5 s only keeps a broken generator from hanging the test.
void holdUntilLetGo() {
  gStage = 1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (gStage.load() != 2 && std::chrono::steady_clock::now() < until) sched_yield();
}

// In a child: an identifier on this thread and on a new one, both sound and in order, within
// the alarm (a child that hangs is killed and fails).
int childGenerates() {
  alarm(10);
  const std::string a = UUId().getValue();
  std::string b;
  std::thread([&b] { b = UUId().getValue(); }).join();
  const std::string c = UUId().getValue();
  return isCanonicalV7(a) && isCanonicalV7(b) && isCanonicalV7(c) && a < c && a != b ? 0 : 1;
}

bool childSucceeds(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Holds another thread's first identifier in `step` of the set-up and forks without fork
// handlers (_Fork) meanwhile; the child must generate, drawing keys of its own for its pages
// (`keysPages`) or none, every identifier from the kernel. True if the child did.
bool forkWithoutHandlersWhileHeld(std::atomic<void (*)()>& step, bool keysPages) {
  step = &hold;
  std::thread first([] { (void)UUId(); });
  while (gStage.load() != 1) sched_yield();
  const pid_t pid = _Fork();
  if (pid == 0) {
    const int keys = sys::hooks().keysDrawn.load();
    const int status = childGenerates();
    const bool keyed = sys::hooks().keysDrawn.load() > keys;
    _exit(status != 0 ? status : keyed == keysPages ? 0 : 6);
  }
  gStage = 2;
  first.join();
  return childSucceeds(pid);
}

// fork() while another thread is inside libsodium's initialisation: fork waits for the set-up to
// finish, and the child generates at once, on every thread. Meanwhile a third thread is not
// held either: its identifier comes from the kernel while the set-up runs.
TEST(IdentifierSetUp, AChildForkedInsideLibsodiumsInitialisationGenerates) {
  REQUIRE_FRESH_PROCESS();
#if defined(QUILLNOTE_TEST_SANITIZED)
  // Their runtimes keep locks of their own across fork() (ASan's allocator; TSan refuses new
  // threads in such a child), so the child can hang outside the generator.
  GTEST_SKIP() << "sanitizer runtimes do not survive fork() while another thread runs";
#endif
  sys::hooks().inSodiumInit = &hold;
  std::thread first([] { (void)UUId(); });
  while (gStage.load() != 1) sched_yield();
  const std::string meanwhile = UUId().getValue();
  EXPECT_EQ(gStage.load(), 1) << "an identifier waited for the set-up";
  EXPECT_TRUE(isCanonicalV7(meanwhile));
  const pid_t pid = fork();
  if (pid == 0) {  // the set-up finished before the fork: the child keys its pages
    const int keys = sys::hooks().keysDrawn.load();
    const int status = childGenerates();
    _exit(status != 0 ? status : sys::hooks().keysDrawn.load() > keys ? 0 : 6);
  }
  gStage = 2;
  first.join();
  EXPECT_TRUE(childSucceeds(pid));
}

// A fork without fork handlers (_Fork) inside libsodium's initialisation: the child cannot know
// whether libsodium's lock is held, so it never calls it: its identifiers come from the kernel,
// at once.
TEST(IdentifierSetUp, AChildForkedWithoutHandlersInsideTheSetUpDrawsFromTheKernel) {
  REQUIRE_FRESH_PROCESS();
#if defined(QUILLNOTE_TEST_SANITIZED)
  GTEST_SKIP() << "the sanitizer runtimes do not support _Fork, which they do not intercept";
#endif
  EXPECT_TRUE(forkWithoutHandlersWhileHeld(sys::hooks().inSodiumInit, false));
}

// A fork without fork handlers before the set-up took anything: the child starts the set-up
// again itself and keys its pages.
TEST(IdentifierSetUp, AChildForkedBeforeTheSetUpTookAnythingSetsUpItself) {
  REQUIRE_FRESH_PROCESS();
#if defined(QUILLNOTE_TEST_SANITIZED)
  GTEST_SKIP() << "the sanitizer runtimes do not support _Fork, which they do not intercept";
#endif
  EXPECT_TRUE(forkWithoutHandlersWhileHeld(sys::hooks().inAtfork, true));
}

}  // namespace

namespace {

pid_t gForkedInSetUp = -1;

// fork() by the thread that runs the set-up, from inside it (as a signal handler's fork would):
// the child is that thread, which finishes the set-up and generates, keying its pages.
TEST(IdentifierSetUp, TheSettingUpThreadForkedInsideItGoesOnInTheChild) {
  REQUIRE_FRESH_PROCESS();
#if defined(QUILLNOTE_TEST_SANITIZED)
  GTEST_SKIP() << "sanitizer runtimes do not survive fork() while another thread runs";
#endif
  sys::hooks().inSodiumInit = [] { gForkedInSetUp = fork(); };
  std::thread([] {
    const std::string first = UUId().getValue();
    if (gForkedInSetUp == 0) {
      const int keys = sys::hooks().keysDrawn.load();
      const int status = childGenerates();
      if (status != 0 || !isCanonicalV7(first)) _exit(8);
      _exit(sys::hooks().keysDrawn.load() > keys ? 0 : 9);
    }
  }).join();
  ASSERT_GT(gForkedInSetUp, 0);
  EXPECT_TRUE(childSucceeds(gForkedInSetUp));
}

// A thread that generates while another runs the set-up draws from the kernel that time, and
// keys a page of its own once the set-up is done: it is not left on the kernel for good.
TEST(IdentifierSetUp, AThreadThatGeneratedDuringTheSetUpKeysAPageLater) {
  REQUIRE_FRESH_PROCESS();
  sys::hooks().inSodiumInit = &holdUntilLetGo;
  std::thread first([] { (void)UUId(); });
  while (gStage.load() != 1) sched_yield();
  const int kernelDrawsBefore = sys::hooks().kernelDraws.load();
  const std::string meanwhile = UUId().getValue();
  const bool fromTheKernel = sys::hooks().kernelDraws.load() > kernelDrawsBefore;
  const int mappedMeanwhile = sys::pagesMapped();
  gStage = 2;
  first.join();
  EXPECT_TRUE(fromTheKernel);
  EXPECT_EQ(mappedMeanwhile, 0) << "a page before the set-up was done";
  const int keys = sys::hooks().keysDrawn.load();
  const int kernelDraws = sys::hooks().kernelDraws.load();
  const std::string later = UUId().getValue();
  const std::string next = UUId().getValue();
  EXPECT_EQ(sys::hooks().keysDrawn.load(), keys + 1) << "no page keyed after the set-up";
  EXPECT_EQ(sys::hooks().kernelDraws.load(), kernelDraws) << "still drawing from the kernel";
  EXPECT_TRUE(isCanonicalV7(later));
  EXPECT_LT(meanwhile, later);
  EXPECT_LT(later, next);
}

// fork() waits for a set-up that another thread runs, but not beyond a second: with the set-up
// held, fork returns at the first reading of the monotonic clock (through the substitution point,
// 0.3 s a reading) a second or more after its first, the set-up still running; the child draws
// from the kernel.
TEST(IdentifierSetUp, ForkWaitsForASetUpAtMostASecond) {
  REQUIRE_FRESH_PROCESS();
  sys::hooks().inSodiumInit = &holdUntilLetGo;
  std::thread first([] { (void)UUId(); });
  while (gStage.load() != 1) sched_yield();
  constexpr long kStep = 300000000;
  sys::hooks().monotonicReads = 0;
  sys::hooks().monotonicStepNanos = kStep;
  const pid_t pid = fork();
  if (pid == 0) {
#if defined(QUILLNOTE_TEST_SANITIZED)
    _exit(0);  // their runtimes keep locks across fork() that a child's new thread may need
#else
    _exit(childGenerates());
#endif
  }
  sys::hooks().monotonicStepNanos = 0;
  const long long waited = static_cast<long long>(sys::hooks().monotonicReads.load() - 1) * kStep;
  const bool stillHeld = gStage.load() == 1;
  gStage = 2;
  first.join();
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(stillHeld) << "fork waited for the set-up to end";
  EXPECT_GE(waited, 1000000000) << "fork gave up waiting before a second";
  EXPECT_LT(waited - kStep, 1000000000) << "fork waited on past a second";
  EXPECT_TRUE(childSucceeds(pid));
}

// Without a key to release pages with (all pthread keys taken), no thread keeps a page, since
// none would be wiped at its end: every identifier draws from the kernel, and stays sound.
TEST(IdentifierSetUp, WithoutAReleaseKeyNoThreadKeepsAPage) {
  REQUIRE_FRESH_PROCESS();
  sys::hooks().keyCreateFails = true;
  std::thread([] {
    std::string previous = UUId().getValue();
    for (int i = 0; i < 100; ++i) {
      const std::string text = UUId().getValue();
      ASSERT_TRUE(isCanonicalV7(text));
      ASSERT_LT(previous, text);
      previous = text;
    }
  }).join();
  sys::hooks().keyCreateFails = false;
  EXPECT_EQ(sys::pagesMapped(), 0);
  EXPECT_EQ(sys::hooks().keysDrawn.load(), 0);
}

}  // namespace

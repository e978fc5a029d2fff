// The generator's paths that a healthy Linux system does not reach on demand, through the
// substitution point of this test's own copy of the generator (test_system.h): a key page that
// cannot be mapped, a kernel without MADV_WIPEONFORK, a fork inside any system call of a
// generation, and the thread-exit release of every kind of thread and destructor round.
// Each case runs on threads of its own, since the generator's state is per thread.
#include <quillnote/uuid.h>

#include <gtest/gtest.h>
#include <limits.h>
#include <pthread.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "identifier_test_support.h"
#include "sequence/sequence.h"
#include "test_system.h"

namespace {

namespace sys = quillnote_test_system;

// Sets a hook flag for the life of the object; the flags are process-wide.
struct Flag {
  std::atomic<bool>& flag;
  explicit Flag(std::atomic<bool>& f) : flag(f) { flag = true; }
  ~Flag() { flag = false; }
};

// Pages ended threads left as spares are taken before any new mapping, whatever the hooks say:
// a case that needs a new mapping needs a process without them.
#define REQUIRE_NO_SPARE_PAGES() \
  if (sys::pagesMapped() != 0)   \
  GTEST_SKIP() << "needs a process without spare pages (run it alone, as CTest does)"

template <class Body>
void onNewThread(Body body) {
  std::thread(body).join();
}

// A failed mapping of the key page is std::bad_alloc with nothing spent: the thread's next
// identifier maps its page and comes out sound, in order after the ones before the failure.
TEST(IdentifierSeam, AKeyPageThatCannotBeMappedIsBadAlloc) {
  const int unmappedBefore = sys::hooks().pagesUnmapped.load();
  const int mappedBefore = sys::pagesMapped();
  onNewThread([] {
    {
      Flag failing(sys::hooks().mmapFails);
      EXPECT_THROW(UUId(), std::bad_alloc);
      EXPECT_THROW(quillnote::IdentifierPair(), std::bad_alloc);
    }
    const UUId a;
    const quillnote::IdentifierPair pair;
    EXPECT_TRUE(isCanonicalV7(a.getValue()));
    EXPECT_LT(a, pair.first);
    EXPECT_LT(pair.first, pair.second);
  });
  // The page is wiped at exit, then kept as a spare or unmapped.
  EXPECT_TRUE(sys::mappedPagesHoldNothing());
  EXPECT_LE(sys::pagesMapped() - mappedBefore + (sys::hooks().pagesUnmapped - unmappedBefore), 1);
}

// Without MADV_WIPEONFORK no page is kept: every identifier draws from the kernel, and keeps
// every guarantee (form, order, fresh bits, seeded counter); the thread leaves no page behind.
TEST(IdentifierSeam, WithoutWipeOnForkEachIdentifierDrawsFromTheKernel) {
  REQUIRE_NO_SPARE_PAGES();
  onNewThread([] {
    Flag missing(sys::hooks().wipeOnForkMissing);
    const int mappedBefore = sys::pagesMapped();
    std::string previous = UUId().getValue();
    std::set<std::uint64_t> fresh;
    for (int i = 0; i < 2000; ++i) {
      const std::string text =
          i % 2 ? UUId().getValue() : quillnote::IdentifierPair().second.getValue();
      ASSERT_TRUE(isCanonicalV7(text));
      ASSERT_LT(previous, text);
      if (tickOf(previous) == tickOf(text)) {
        ASSERT_LT(counterOf(previous), counterOf(text));
      } else {
        // A lone identifier of a new tick holds the seed; the second of a pair the seed plus one.
        const std::uint32_t seedLimit = i % 2 ? 1u << 13 : (1u << 13) + 1;
        ASSERT_LT(counterOf(text), seedLimit) << "a seed with its guard bit set";
      }
      // False failure: two of 2,000 48-bit draws equal, at most 2000^2 / 2 / 2^48 = 7.1e-9...
      // so only consecutive draws are compared: 2,000 / 2^48 = 7.1e-12.
      ASSERT_NE(freshOf(previous), freshOf(text));
      previous = text;
    }
    EXPECT_EQ(sys::pagesMapped(), mappedBefore) << "a page was kept without MADV_WIPEONFORK";
  });
}

// Without MADV_WIPEONFORK a forked child still leaves its parent's tick: it sees that its
// process changed, so none of its identifiers takes a time and counter its parent takes.
TEST(IdentifierSeam, WithoutWipeOnForkAChildStillLeavesItsParentsTick) {
  REQUIRE_NO_SPARE_PAGES();
  onNewThread([] {
    Flag missing(sys::hooks().wipeOnForkMissing);
    for (int round = 0; round < 4; ++round) {
      const std::string atFork = UUId().getValue();
      ChildProcess child([&atFork](int) {
        const std::string text = UUId().getValue();
        const bool sound = isCanonicalV7(text) && atFork < text && tickOf(text) != tickOf(atFork);
        _exit(sound ? 0 : 1);
      });
      std::string unused;
      EXPECT_TRUE(child.finish(unused)) << "round " << round;
    }
  });
}

// Holds the clock at one tick for the life of the object.
struct FrozenClock {
  explicit FrozenClock(std::uint64_t ticks) { sys::hooks().frozenTicks = ticks; }
  ~FrozenClock() { sys::hooks().frozenTicks = 0; }
};

// A clock at or past the layout's last tick (the year 10889): identifiers climb to the end of
// the last tick's counter in order and stay there, distinct by their fresh bits, and the time
// field never wraps to 0; nor in a child forked there, which has no next tick to leave to.
TEST(IdentifierSeam, AClockPastTheLastTickNeverWrapsTheTimeField) {
  const std::string kEnd = "ffffffff-ffff-7fff-bfff-";  // the last tick, the counter's end
  for (const std::uint64_t clock :
       {quillnote::detail::kLastTick - 1, quillnote::detail::kLastTick}) {
    SCOPED_TRACE(clock);
    onNewThread([&kEnd, clock] {
      const FrozenClock frozen(clock);
      std::string previous = UUId().getValue();
      std::set<std::string> seen{previous};
      // Two whole counters and more: the end is reached from any seed.
      for (int i = 0; i < 5 * 8192; ++i) {
        const std::string text =
            i % 2 ? UUId().getValue() : quillnote::IdentifierPair().second.getValue();
        ASSERT_TRUE(isCanonicalV7(text));
        ASSERT_GE(tickOf(text), clock) << "the time field wrapped: " << text;
        if (previous.compare(0, 24, kEnd) == 0) {
          ASSERT_EQ(text.compare(0, 24, kEnd), 0) << "left the end: " << text;
        } else {
          ASSERT_LT(previous, text);
        }
        ASSERT_TRUE(seen.insert(text).second) << "repeated " << text;
        previous = text;
      }
      EXPECT_EQ(previous.compare(0, 24, kEnd), 0) << previous;
      ChildProcess child([](int fd) { writeAllOrExit(fd, UUId().getValue()); });
      std::string in;
      ASSERT_TRUE(child.finish(in));
      EXPECT_TRUE(isCanonicalV7(in));
      EXPECT_EQ(in.compare(0, 24, kEnd), 0) << "a child at the end: " << in;
      EXPECT_NE(in, previous);
    });
  }
}

// With the clock held, parent and child both generate in the parent's tick (or after it):
// the child takes none of the time-and-counter pairs the parent takes, its order holds from the
// parent's last identifier on, and its fresh bits are its own. Both with the key page wiped on
// fork and without MADV_WIPEONFORK.
void forkWithTheClockHeld(bool wipeOnForkMissing) {
  std::thread([wipeOnForkMissing] {
    sys::hooks().wipeOnForkMissing = wipeOnForkMissing;
    const FrozenClock frozen(clockTicks());
    constexpr int kCount = 200;
    const std::string atFork = UUId().getValue();
    ChildProcess child([](int fd) {
      std::string out;
      for (int i = 0; i < kCount; ++i) out += UUId().getValue();
      writeAllOrExit(fd, out);
    });
    std::set<std::string> parentPairs;  // time and counter: the first 23 characters
    std::set<std::uint64_t> parentFresh;
    parentPairs.insert(atFork.substr(0, 23));
    for (int i = 0; i < kCount; ++i) {
      const std::string text = UUId().getValue();
      parentPairs.insert(text.substr(0, 23));
      parentFresh.insert(freshOf(text));
    }
    sys::hooks().wipeOnForkMissing = false;
    std::string in;
    ASSERT_TRUE(child.finish(in));
    ASSERT_EQ(in.size(), static_cast<std::size_t>(kCount) * 36);
    std::string previous = atFork;
    // False failure: one of 200 child draws of 48 bits equal to one of the parent's 200, at most
    // 200 * 200 / 2^48 = 1.4e-10.
    for (std::size_t i = 0; i < in.size(); i += 36) {
      const std::string text = in.substr(i, 36);
      ASSERT_TRUE(isCanonicalV7(text));
      ASSERT_LT(previous, text);
      previous = text;
      EXPECT_EQ(parentPairs.count(text.substr(0, 23)), 0u) << "the child reused " << text;
      EXPECT_EQ(parentFresh.count(freshOf(text)), 0u) << "the child replayed " << text;
    }
  }).join();
}

TEST(IdentifierSeam, AChildNeverTakesItsParentsTimeAndCounterWithTheClockHeld) {
  forkWithTheClockHeld(false);
}

TEST(IdentifierSeam, WithoutWipeOnForkAChildNeverTakesItsParentsTimeAndCounter) {
  REQUIRE_NO_SPARE_PAGES();
  forkWithTheClockHeld(true);
}

// A fork inside one step of a generation, as a signal handler's fork() would land there. The
// child writes the identifier whose making the fork interrupted, and the next one.
int gParentEnd = -1;
int gChildEnd = -1;
pid_t gChild = -1;
void forkHere() {
  int fds[2];
  if (pipe(fds) != 0) return;
  gChild = fork();
  if (gChild == 0) {
    close(fds[0]);
    gChildEnd = fds[1];
  } else {
    close(fds[1]);
    gParentEnd = fds[0];
  }
}

struct Interruption {
  const char* name;
  std::atomic<void (*)()> sys::Hooks::*hook;
  bool firstOfThread;      // the thread's first identifier (its key is being made)
  bool wipeOnForkMissing;  // kernel bits only
};

// The fresh bits the interrupted identifier would carry if the child finished it from its wiped
// page: a zeroed page refills from the all-zero key.
std::uint64_t zeroKeyFresh() {
  unsigned char stream[64];
  const unsigned char key[crypto_stream_chacha20_ietf_KEYBYTES] = {};
  const unsigned char nonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};
  crypto_stream_chacha20_ietf(stream, sizeof stream, nonce, key);
  std::uint64_t fresh = 0;
  for (int i = 5; i >= 0; --i) fresh = fresh << 8 | stream[32 + i];
  return fresh;
}

void forkInside(const Interruption* begin, const Interruption* end) {
  for (const Interruption* it = begin; it != end; ++it) {
    const Interruption& c = *it;
    SCOPED_TRACE(c.name);
    std::thread([&c] {
      sys::hooks().wipeOnForkMissing = c.wipeOnForkMissing;
      const std::string before = c.firstOfThread ? std::string(36, '0') : UUId().getValue();
      gChild = -1;
      (sys::hooks().*(c.hook)) = &forkHere;
      const std::string text = UUId().getValue();
      const std::string next = UUId().getValue();
      if (gChild == 0) {
        writeAllOrExit(gChildEnd, text + next);
        _exit(0);
      }
      sys::hooks().wipeOnForkMissing = false;
      ASSERT_GT(gChild, 0) << "the hook did not run";
      std::string in;
      char buffer[256];
      ssize_t n;
      while ((n = read(gParentEnd, buffer, sizeof buffer)) > 0)
        in.append(buffer, static_cast<std::size_t>(n));
      close(gParentEnd);
      int status = 0;
      ASSERT_EQ(waitpid(gChild, &status, 0), gChild);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      ASSERT_EQ(in.size(), 72u);
      const std::string childText = in.substr(0, 36), childNext = in.substr(36);
      for (const std::string& t : {childText, childNext}) {
        EXPECT_TRUE(isCanonicalV7(t));
        EXPECT_LT(before, t);
        EXPECT_NE(freshOf(t), 0u) << "bits of a wiped page";
        EXPECT_NE(freshOf(t), zeroKeyFresh()) << "bits of the all-zero key";
        // False failure: 48-bit draws equal by chance, 4 / 2^48.
        EXPECT_NE(freshOf(t), freshOf(text)) << "the parent's bits in the child";
        EXPECT_NE(freshOf(t), freshOf(next)) << "the parent's bits in the child";
        EXPECT_NE(t.substr(0, 23), text.substr(0, 23)) << "the parent's time and counter";
        EXPECT_NE(t.substr(0, 23), next.substr(0, 23)) << "the parent's time and counter";
      }
      EXPECT_LT(childText, childNext);
      EXPECT_NE(freshOf(childText), freshOf(childNext));
    }).join();
  }
}

// The mapping first: later cases take the page the first thread left as a spare.
TEST(IdentifierSeam, AForkInsideAnyStepOfAGenerationLeavesTheChildItsOwnIdentifier) {
  REQUIRE_NO_SPARE_PAGES();
  const Interruption kCases[] = {
      {"inside the key page's mapping", &sys::Hooks::inMmap, true, false},
      {"inside the first key's draw", &sys::Hooks::inKeyDraw, true, false},
      // The child's page is zeroed after the kernel wrote the key: only a mark set before the
      // draw tells the child that it holds no key.
      {"right after the kernel returned the first key", &sys::Hooks::afterKeyDraw, true, false},
      {"between the key check and the keystream read (the clock)", &sys::Hooks::inWallClock, false,
       false},
  };
  forkInside(std::begin(kCases), std::end(kCases));
}

TEST(IdentifierSeam, WithoutWipeOnForkAForkInsideAKernelDrawLeavesTheChildItsOwnIdentifier) {
  REQUIRE_NO_SPARE_PAGES();
  const Interruption kCases[] = {
      {"inside a kernel draw of the fresh bits", &sys::Hooks::inKernelDraw, false, true},
      {"inside the clock reading", &sys::Hooks::inWallClock, false, true},
  };
  forkInside(std::begin(kCases), std::end(kCases));
}

struct ThreadLocalMaker {
  bool armed = false;
  ~ThreadLocalMaker() {
    if (armed) (void)UUId();
  }
};
thread_local ThreadLocalMaker tMaker;

// Generates from a pthread_key destructor; with a count above zero it first sets itself again,
// so that it generates in a later round of destructors (the last one is round
// PTHREAD_DESTRUCTOR_ITERATIONS), after the library's own may have run.
pthread_key_t gMakerKey;
void makeInDestructor(void* roundsLeft) {
  int& rounds = *static_cast<int*>(roundsLeft);
  if (rounds-- > 0) {
    pthread_setspecific(gMakerKey, roundsLeft);
    return;
  }
  (void)UUId();
}
thread_local int tRounds = 0;
void makeInRound(int round) {
  tRounds = round - 1;
  pthread_setspecific(gMakerKey, &tRounds);
}

// Whichever destructor makes a thread's first identifier, in whichever round, its page is wiped
// when the thread ends, then unmapped or kept spare: no page the generator mapped holds a byte
// of a key. Each thread keys its page afresh, also when it takes a spare page.
TEST(IdentifierSeam, EveryThreadsPageIsWipedWhateverMadeItsFirstIdentifier) {
  ASSERT_EQ(pthread_key_create(&gMakerKey, &makeInDestructor), 0);
  onNewThread([] { (void)UUId(); });  // the process's set-up, whose key comes after gMakerKey
  const struct {
    const char* name;
    void (*body)();
  } kinds[] = {
      {"thread body", [] { (void)UUId(); }},
      {"thread_local destructor", [] { tMaker.armed = true; }},
      {"pthread_key destructor, first round", [] { makeInRound(1); }},
      {"pthread_key destructor, second round", [] { makeInRound(2); }},
      {"pthread_key destructor, the last round",
       [] { makeInRound(PTHREAD_DESTRUCTOR_ITERATIONS); }},
      {"body, then a pthread_key destructor of every round to the last round, after the page's "
       "release",
       [] {
         (void)UUId();
         makeInRound(PTHREAD_DESTRUCTOR_ITERATIONS);
       }},
      {"pair in the body, then a thread_local destructor",
       [] {
         (void)quillnote::IdentifierPair();
         tMaker.armed = true;
       }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
#if defined(QUILLNOTE_TEST_THREAD_SANITIZER)
    if (std::strstr(kind.name, "last round") != nullptr) {
      std::printf(
          "skipped under TSan, which cannot run instrumented code in the last destructor "
          "round: %s\n",
          kind.name);
      continue;
    }
#endif
    const int keysBefore = sys::hooks().keysDrawn.load();
    for (int i = 0; i < 50; ++i) onNewThread(kind.body);
    EXPECT_TRUE(sys::mappedPagesHoldNothing()) << "a key outlived its thread";
    EXPECT_LE(sys::pagesMapped(), 16) << "pages kept beyond the spares";
    EXPECT_EQ(sys::hooks().keysDrawn.load(), keysBefore + 50);
  }
  pthread_key_delete(gMakerKey);
}

// More threads ending at once than spare pages are kept: the pages beyond the spares are
// unmapped, and none keeps a byte of a key.
TEST(IdentifierSeam, PagesBeyondTheSparesAreUnmapped) {
  constexpr int kThreads = 40;
  onNewThread([] { (void)UUId(); });  // the set-up, before which threads draw from the kernel
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      (void)UUId();
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
    });
  }
  while (ready.load() != kThreads) std::this_thread::yield();
  EXPECT_GE(sys::pagesMapped(), kThreads);  // and the spare the first thread left
  const int unmappedBefore = sys::hooks().pagesUnmapped.load();
  go = true;
  for (std::thread& t : threads) t.join();
  // Counted only when the system unmapped them: a munmap it refuses (a wrong length) leaves the
  // page mapped for good.
  EXPECT_EQ(sys::pagesMapped(), 16) << "not just the spares are left";
  EXPECT_EQ(sys::hooks().pagesUnmapped.load() - unmappedBefore, kThreads - 16);
  EXPECT_TRUE(sys::mappedPagesHoldNothing());
}

}  // namespace

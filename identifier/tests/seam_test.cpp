// The generator's paths that a healthy Linux system does not reach on demand, through the seam
// compiled into this test's own copy of the generator: a key page that cannot be mapped, a
// kernel without MADV_WIPEONFORK, and the thread-exit release of every kind of thread.
// Each case runs on threads of its own, since the generator's state is per thread.
#include <quillnote/uuid.h>

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <set>
#include <string>
#include <thread>

#include "generator.h"
#include "identifier_test_support.h"

namespace {

namespace seam = quillnote::detail::seam;

// Sets a seam flag for the life of the object; the flags are process-wide.
struct Flag {
  bool& flag;
  explicit Flag(bool& f) : flag(f) { flag = true; }
  ~Flag() { flag = false; }
};

template <class Body>
void onNewThread(Body body) {
  std::thread(body).join();
}

// A failed mapping of the key page is std::bad_alloc with nothing spent: the thread's next
// identifier maps its page and comes out sound, in order after the ones before the failure.
TEST(IdentifierSeam, AKeyPageThatCannotBeMappedIsBadAlloc) {
  const int releasedBefore = seam::pagesReleased.load();
  onNewThread([] {
    {
      Flag failing(seam::mappingFails);
      EXPECT_THROW(UUId(), std::bad_alloc);
      EXPECT_THROW(quillnote::IdentifierPair(), std::bad_alloc);
    }
    const UUId a;
    const quillnote::IdentifierPair pair;
    EXPECT_TRUE(isCanonicalV7(a.getValue()));
    EXPECT_LT(a, pair.first);
    EXPECT_LT(pair.first, pair.second);
  });
  EXPECT_EQ(seam::pagesReleased.load(), releasedBefore + 1)
      << "the page mapped later was not released";
}

// Without MADV_WIPEONFORK no page is kept: every identifier draws from the kernel, and keeps
// every guarantee (form, order, fresh bits, seeded counter); the thread leaves no page behind.
TEST(IdentifierSeam, WithoutWipeOnForkEachIdentifierDrawsFromTheKernel) {
  const int releasedBefore = seam::pagesReleased.load();
  onNewThread([] {
    Flag missing(seam::wipeOnForkMissing);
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
        ASSERT_LT(counterOf(text), 1u << 13) << "a seed with its guard bit set";
      }
      // False failure: two of 2,000 48-bit draws equal, at most 2000^2 / 2 / 2^48 = 7.1e-9...
      // so only consecutive draws are compared: 2,000 / 2^48 = 7.1e-12.
      ASSERT_NE(freshOf(previous), freshOf(text));
      previous = text;
    }
  });
  EXPECT_EQ(seam::pagesReleased.load(), releasedBefore)
      << "a page was kept without MADV_WIPEONFORK";
}

// Without MADV_WIPEONFORK a forked child still leaves its parent's tick: the fork handler
// moves its counter on, so none of its identifiers takes a time and counter its parent takes.
TEST(IdentifierSeam, WithoutWipeOnForkAChildStillLeavesItsParentsTick) {
  onNewThread([] {
    Flag missing(seam::wipeOnForkMissing);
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
  explicit FrozenClock(std::uint64_t ticks) { seam::frozenTicks = ticks; }
  ~FrozenClock() { seam::frozenTicks = 0; }
};

// With the clock held, parent and child both generate in the parent's tick (or after it):
// the child takes none of the time-and-counter pairs the parent takes, its order holds from the
// parent's last identifier on, and its fresh bits are its own. Both with the key page wiped on
// fork and, through the fork handler, without MADV_WIPEONFORK.
void forkWithTheClockHeld(bool wipeOnForkMissing) {
  std::thread([wipeOnForkMissing] {
    bool dummy = false;
    Flag missing(wipeOnForkMissing ? seam::wipeOnForkMissing : dummy);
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
  forkWithTheClockHeld(true);
}

struct ThreadLocalMaker {
  bool armed = false;
  ~ThreadLocalMaker() {
    if (armed) (void)UUId();
  }
};
thread_local ThreadLocalMaker tMaker;

// Whichever destructor makes a thread's first identifier, its page is wiped and unmapped when
// the thread ends (the release counts each one).
// Generates from a pthread_key destructor; with a count above zero it first sets itself again,
// so that it generates in a later round of destructors, after the library's own has run.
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

TEST(IdentifierSeam, EveryThreadsPageIsReleasedWhateverMadeItsFirstIdentifier) {
  ASSERT_EQ(pthread_key_create(&gMakerKey, &makeInDestructor), 0);
  const struct {
    const char* name;
    void (*body)();
  } kinds[] = {
      {"thread body", [] { (void)UUId(); }},
      {"thread_local destructor", [] { tMaker.armed = true; }},
      {"pthread_key destructor", [] { pthread_setspecific(gMakerKey, &tRounds); }},
      {"pthread_key destructor of the second round",
       [] {
         tRounds = 1;
         pthread_setspecific(gMakerKey, &tRounds);
       }},
      {"body, then a pthread_key destructor after the page's release",
       [] {
         (void)UUId();
         tRounds = 1;
         pthread_setspecific(gMakerKey, &tRounds);
       }},
      {"pair in the body, then a thread_local destructor",
       [] {
         (void)quillnote::IdentifierPair();
         tMaker.armed = true;
       }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const int before = seam::pagesReleased.load();
    const int keysBefore = seam::keysDrawn.load();
    for (int i = 0; i < 50; ++i) onNewThread(kind.body);
    EXPECT_EQ(seam::pagesReleased.load(), before + 50);
    // Each thread keys its page afresh, also when it takes a spare page an ended thread left,
    // and the pages kept for later threads hold nothing of the ended ones.
    EXPECT_EQ(seam::keysDrawn.load(), keysBefore + 50);
    EXPECT_TRUE(seam::sparePagesAreWiped());
  }
  pthread_key_delete(gMakerKey);
}

}  // namespace

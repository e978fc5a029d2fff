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
      if (millisOf(previous) == millisOf(text)) {
        ASSERT_LT(counterOf(previous), counterOf(text));
      } else {
        ASSERT_LT(counterOf(text), 1u << 25) << "a seed with its guard bit set";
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

// Without MADV_WIPEONFORK a forked child still leaves its parent's millisecond: the fork handler
// moves its counter on, so none of its identifiers takes a time and counter its parent takes.
TEST(IdentifierSeam, WithoutWipeOnForkAChildStillLeavesItsParentsMillisecond) {
  onNewThread([] {
    Flag missing(seam::wipeOnForkMissing);
    for (int round = 0; round < 4; ++round) {
      const std::string atFork = UUId().getValue();
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        const std::string text = UUId().getValue();
        const bool sound =
            isCanonicalV7(text) && atFork < text && millisOf(text) != millisOf(atFork);
        _exit(sound ? 0 : 1);
      }
      close(fds[0]);
      close(fds[1]);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
  });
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
TEST(IdentifierSeam, EveryThreadsPageIsReleasedWhateverMadeItsFirstIdentifier) {
  static pthread_key_t key;
  ASSERT_EQ(pthread_key_create(&key, [](void*) { (void)UUId(); }), 0);
  const struct {
    const char* name;
    void (*body)();
  } kinds[] = {
      {"thread body", [] { (void)UUId(); }},
      {"thread_local destructor", [] { tMaker.armed = true; }},
      {"pthread_key destructor", [] { pthread_setspecific(key, &key); }},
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
    // Each thread keys its page afresh, also when it takes a spare page an ended thread left.
    EXPECT_EQ(seam::keysDrawn.load(), keysBefore + 50);
  }
  pthread_key_delete(key);
}

}  // namespace

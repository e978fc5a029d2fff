// The edges of a thread's and a process's life: a first identifier made in any kind of
// destructor, thousands of short threads, and fork() while other threads start generating.
#include <quillnote/uuid.h>

#include <gtest/gtest.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "identifier_test_support.h"

namespace {

// A field of /proc/self/status in KiB ("VmSize:", "VmRSS:").
long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string name(field);
  while (std::getline(status, line)) {
    if (line.compare(0, name.size(), name) == 0) return std::stol(line.substr(name.size()));
  }
  return -1;
}

long mappingCount() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  long count = 0;
  while (std::getline(maps, line)) ++count;
  return count;
}

// Makes the thread's first identifier from a pthread_key destructor.
pthread_key_t makerKey() {
  static const pthread_key_t key = [] {
    pthread_key_t k;
    if (pthread_key_create(
            &k, [](void* out) { *static_cast<std::string*>(out) = UUId().getValue(); }) != 0)
      std::abort();
    return k;
  }();
  return key;
}

enum class Kind { kBody, kThreadLocal, kPthreadKey };

// One thread whose first (and only) identifier is made where `kind` says; returns its text.
std::string runThread(Kind kind) {
  std::string text;
  std::thread([kind, &text] {
    switch (kind) {
      case Kind::kBody:
        text = UUId().getValue();
        break;
      case Kind::kThreadLocal:
        tExitMaker.out = &text;
        break;
      case Kind::kPthreadKey:
        pthread_setspecific(makerKey(), &text);
        break;
    }
  }).join();
  return text;
}

// Whichever destructor makes a thread's first identifier, the key page it maps is wiped and
// unmapped when the thread ends: 1,000 threads of each kind leave the mapping count, the address
// space and the resident set where they were (1,000 leaked pages would be 4,000 KiB).
TEST(IdentifierThreadLife, ThousandThreadsOfEachKindLeaveNothingMapped) {
  const struct {
    Kind kind;
    const char* name;
  } kinds[] = {{Kind::kBody, "thread body"},
               {Kind::kThreadLocal, "thread_local destructor"},
               {Kind::kPthreadKey, "pthread_key destructor"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(isCanonicalV7(runThread(k.kind)));  // warm caches
    const long maps = mappingCount();
    const long size = statusKiB("VmSize:");
    const long rss = statusKiB("VmRSS:");
    for (int i = 0; i < 1000; ++i) {
      const std::string text = runThread(k.kind);
      if (!isCanonicalV7(text)) FAIL() << text;
    }
#if !defined(QUILLNOTE_TEST_SANITIZED)  // sanitizer runtimes map memory per thread
    EXPECT_LT(mappingCount() - maps, 20);
    EXPECT_LT(statusKiB("VmSize:") - size, 1000);
    EXPECT_LT(statusKiB("VmRSS:") - rss, 1000);
#else
    (void)maps, (void)size, (void)rss;
#endif
  }
}

// A thread's first identifier made in the last round of pthread_key destructors glibc runs
// (PTHREAD_DESTRUCTOR_ITERATIONS): no later round follows, yet its key page is released: 200 such
// threads leave the mapping count and the address space where they were (200 leaked pages would
// be 200 mappings, or 800 KiB merged into fewer).
pthread_key_t gLastRoundKey;
thread_local int tRoundsLeft = 0;
void makeInTheLastRound(void* out) {
  if (tRoundsLeft-- > 0) {
    pthread_setspecific(gLastRoundKey, out);
    return;
  }
  *static_cast<std::string*>(out) = UUId().getValue();
}

TEST(IdentifierThreadLife, FirstIdentifiersOfTheLastDestructorRoundLeaveNothingMapped) {
#if defined(QUILLNOTE_TEST_THREAD_SANITIZER)
  GTEST_SKIP() << "TSan cannot run instrumented code in the last destructor round";
#endif
  (void)UUId();  // the process's set-up first: the program's key is made after the library's
  ASSERT_EQ(pthread_key_create(&gLastRoundKey, &makeInTheLastRound), 0);
  const auto run = [] {
    std::string text;
    std::thread([&text] {
      tRoundsLeft = PTHREAD_DESTRUCTOR_ITERATIONS - 1;
      pthread_setspecific(gLastRoundKey, &text);
    }).join();
    return text;
  };
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(isCanonicalV7(run()));  // spares, caches
  const long maps = mappingCount();
  const long size = statusKiB("VmSize:");
  for (int i = 0; i < 200; ++i) {
    const std::string text = run();
    if (!isCanonicalV7(text)) FAIL() << text;
  }
#if !defined(QUILLNOTE_TEST_SANITIZED)  // sanitizer runtimes map memory per thread
  EXPECT_LT(mappingCount() - maps, 20);
  EXPECT_LT(statusKiB("VmSize:") - size, 400);
#else
  (void)maps, (void)size;
#endif
  pthread_key_delete(gLastRoundKey);
}

// Made at process exit by a static object's destructor and by an atexit handler (both set up by
// a thread that has ended by then), on the main thread of a child: both identifiers are sound
// and in order, and exit completes.
int gExitFd = -1;
struct StaticMaker {
  ~StaticMaker() {
    const std::string text = UUId().getValue() + "\n";
    if (write(gExitFd, text.data(), text.size()) < 0) _exit(3);
  }
};

TEST(IdentifierThreadLife, FirstIdentifiersInStaticDestructorsAndAtexitHandlers) {
  ChildProcess child([](int fd) {
    gExitFd = fd;
    std::thread([] {
      std::atexit([] {
        const std::string text = UUId().getValue() + "\n";
        if (write(gExitFd, text.data(), text.size()) < 0) _exit(3);
      });
      static StaticMaker maker;  // destroyed at exit, before the atexit handler registered earlier
      (void)maker;
    }).join();
    std::exit(0);
  });
  std::string in;
  ASSERT_TRUE(child.finish(in));
  ASSERT_EQ(in.size(), 2u * 37);
  const std::string first = in.substr(0, 36), second = in.substr(37, 36);
  EXPECT_TRUE(isCanonicalV7(first));
  EXPECT_TRUE(isCanonicalV7(second));
  EXPECT_LT(first, second);
}

// After the process's first identifier, generation takes no lock: a child forked while other
// threads are making their first identifiers can still generate, on a new thread too. A child
// that hangs is killed by its alarm and fails the test instead of hanging it.
TEST(IdentifierThreadLife, ChildForkedWhileThreadsStartGeneratingCanGenerate) {
#if defined(QUILLNOTE_TEST_SANITIZED)
  // The sanitizer runtimes here take locks of their own that fork() does not reset (ASan's
  // allocator; TSan refuses new threads in such a child), so a child can hang outside our code.
  GTEST_SKIP() << "sanitizer runtimes do not survive fork() while other threads allocate";
#endif
  (void)UUId();
  std::atomic<bool> stop{false};
  std::vector<std::thread> starters;
  for (int t = 0; t < 3; ++t) {
    starters.emplace_back([&stop] {
      while (!stop.load()) runThread(Kind::kBody);
    });
  }
  int failures = 0;
  for (int round = 0; round < 40; ++round) {
    const pid_t pid = fork();
    if (pid < 0) break;
    if (pid == 0) {
      alarm(20);
      std::string text;
      std::thread([&text] {
        const quillnote::IdentifierPair pair;
        text = UUId().getValue();
        if (!(pair.first < pair.second && pair.second.getValue() < text)) _exit(4);
      }).join();
      _exit(isCanonicalV7(text) && isCanonicalV7(UUId().getValue()) ? 0 : 5);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      ++failures;
  }
  stop.store(true);
  for (auto& thread : starters) thread.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace

#include "setup/setup.h"

#include <sched.h>
#include <climits>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "keystream/keystream.h"
#include "system/system.h"

namespace quillnote {
namespace detail {

void fatal(const char* what) {
  std::fprintf(stderr, "quillnote identifier: %s\n", what);
  std::abort();
}

namespace {

// The state word: the step, and in the upper bits the process that took it on, so that a child
// can tell a set-up its own thread runs from one a thread that is gone left behind.
enum Step : std::uint64_t {
  kNotStarted = 0,  // nothing begun: whoever comes first takes it on
  kRegistering,     // taking the fork handler: nothing held yet, a child may start again
  kRunning,         // libsodium and the key: a thread of another process may hold their locks
  kDone,
};
constexpr unsigned kStepBits = 8;
std::atomic<std::uint64_t> gState{kNotStarted};
ProcessSetUp gSetUp{};
thread_local bool tSettingUp QUILLNOTE_TLS_MODEL = false;

std::uint64_t stateOf(Step step, pid_t pid) {
  return static_cast<std::uint64_t>(pid) << kStepBits | step;
}
Step stepOf(std::uint64_t state) { return static_cast<Step>(state & ((1u << kStepBits) - 1)); }
pid_t pidOf(std::uint64_t state) { return static_cast<pid_t>(state >> kStepBits); }

// The fork handler: fork() waits (a few microseconds, at most a second) for a set-up another
// thread runs, so that the child inherits it finished. A set-up held longer (its thread stopped
// by a debugger, say) is left running: the child then draws from the kernel for good.
constexpr long long kForkWaitNanoseconds = 1000000000;
void finishBeforeFork() {
  if (tSettingUp) return;
  timespec start{}, now{};
  QUILLNOTE_SYSTEM(clock_gettime)(CLOCK_MONOTONIC, &start);
  while (stepOf(gState.load(std::memory_order_acquire)) == kRunning) {
    sched_yield();
    QUILLNOTE_SYSTEM(clock_gettime)(CLOCK_MONOTONIC, &now);
    const long long waited =
        (now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec);
    if (waited >= kForkWaitNanoseconds) return;
  }
}

// Keys are numbered from the lowest free one, and each round of pthread_key destructors runs
// them in that order. A key numbered after the program's others has its destructor run after
// theirs in the same round, so a page a destructor of the last round maps is still released.
// The set-up takes numbers until it reaches kLateKey (or they run out), keeps the last, and
// gives the others back.
constexpr unsigned kLateKey = PTHREAD_KEYS_MAX / 4;
static_assert(std::is_integral<pthread_key_t>::value, "key numbers are compared");

bool createLateKey(void (*release)(void*), pthread_key_t& out) {
  pthread_key_t taken[kLateKey];
  unsigned count = 0;
  pthread_key_t key;
  while (QUILLNOTE_SYSTEM(pthread_key_create)(&key, release) == 0) {
    if (key >= kLateKey || count == kLateKey) {
      out = key;
      while (count > 0) QUILLNOTE_SYSTEM(pthread_key_delete)(taken[--count]);
      return true;
    }
    taken[count++] = key;
  }
  if (count == 0) return false;
  out = taken[--count];  // the numbers ran out: the highest this set-up got
  while (count > 0) QUILLNOTE_SYSTEM(pthread_key_delete)(taken[--count]);
  return true;
}

// The key's destructor lives in whichever object holds this code. Linked statically into a
// shared object, that object would be unloaded by dlclose while threads still hold pages:
// marked RTLD_NODELETE, it stays. A shared identifier library is linked with -z nodelete.
void keepThisObjectLoaded() {
  static const char anchor = 0;
  Dl_info info{};
  if (QUILLNOTE_SYSTEM(dladdr)(&anchor, &info) == 0 || info.dli_fname == nullptr) return;
  (void)QUILLNOTE_SYSTEM(dlopen)(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

void runSetUp(void (*release)(void*), pid_t pid) {
  tSettingUp = true;
  QUILLNOTE_SYSTEM(pthread_atfork)(&finishBeforeFork, nullptr, nullptr);
  gState.store(stateOf(kRunning, pid), std::memory_order_release);
  if (QUILLNOTE_SYSTEM(sodium_init)() < 0) fatal("libsodium could not be initialised");
  gSetUp.releaseKeyReady = createLateKey(release, gSetUp.releaseKey);
  keepThisObjectLoaded();
  const long page = sysconf(_SC_PAGESIZE);
  gSetUp.pageBytes = page > 0 ? static_cast<std::size_t>(page) : 4096;
  while (gSetUp.pageBytes < sizeof(KeyPage)) gSetUp.pageBytes *= 2;
  tSettingUp = false;
  gState.store(kDone, std::memory_order_release);
}

}  // namespace

const ProcessSetUp* processSetUp(void (*release)(void*)) {
  std::uint64_t state = gState.load(std::memory_order_acquire);
  if (state == kDone) return &gSetUp;
  if (tSettingUp) return nullptr;  // an identifier made inside the set-up (a signal handler)
  const pid_t pid = QUILLNOTE_SYSTEM(getpid)();
  const Step step = stepOf(state);
  // Begun by nobody, or only registering in a process that is gone: this thread takes it on.
  if (step == kNotStarted || (step == kRegistering && pidOf(state) != pid)) {
    if (gState.compare_exchange_strong(state, stateOf(kRegistering, pid),
                                       std::memory_order_acq_rel)) {
      runSetUp(release, pid);
      return &gSetUp;
    }
    if (state == kDone) return &gSetUp;
  }
  return nullptr;
}

}  // namespace detail
}  // namespace quillnote

/*
 * Stands between the generator and the system: each call can first run a one-shot hook, fail on
 * request or be counted, and otherwise goes on to the real function of the same name. The clocks
 * can instead answer from values a test has set. Alongside, mmap, madvise and munmap keep a
 * process-wide table of live mappings and the advice each took, which the queries at the end read.
 * The table and the hooks are atomics, so threads may call in at once.
 */
#include "test_system.h"

#include <sodium.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

namespace quillnote_test_system {

namespace {
void runOnce(std::atomic<void (*)()>& hook) {
  // The exchange empties the hook before running it, so one thread at most gets it, and a hook
  // that makes the same call again does not run itself.
  if (void (*f)() = hook.exchange(nullptr)) f();
}

constexpr int kTracked = 4096;
std::atomic<void*> gMapped[kTracked] = {};
std::atomic<unsigned> gAdvice[kTracked] = {};  // bit n: madvise(n) succeeded over the mapping
// Size of the latest mapping, applied to every tracked page, so the mappings must all be of one
// size.
std::atomic<std::size_t> gMappedBytes{0};

int trackedSlot(const void* address) {
  for (int i = 0; i < kTracked; ++i) {
    if (gMapped[i].load() == address) return i;
  }
  return -1;
}
}  // namespace

Hooks& hooks() {
  static Hooks h;
  return h;
}

int clock_gettime(clockid_t clock, timespec* now) {
  if (clock == CLOCK_MONOTONIC) {
    if (const long step = hooks().monotonicStepNanos.load()) {
      // With a step of 400000000, the third reading is 1200000000: 1 s and 200000000 ns.
      const long long elapsed =
          static_cast<long long>(hooks().monotonicReads.fetch_add(1) + 1) * step;
      now->tv_sec = static_cast<time_t>(elapsed / 1000000000);
      now->tv_nsec = static_cast<long>(elapsed % 1000000000);
      return 0;
    }
  }
  if (clock == CLOCK_REALTIME) {
    runOnce(hooks().inWallClock);
    if (const std::uint64_t ticks = hooks().frozenTicks.load()) {
      // The first nanosecond of the tick, which the generator reads back as that tick.
      const std::uint64_t millis = ticks >> 12;
      // Rounded up, since a tick is about 244.14 ns: tick 1 gives 245, which reads back as 1,
      // where 244 would read back as 0.
      const std::uint64_t inMillisecond = ((ticks & 4095) * 1000000 + 4095) / 4096;
      now->tv_sec = static_cast<time_t>(millis / 1000);
      now->tv_nsec = static_cast<long>(millis % 1000 * 1000000 + inMillisecond);
      return 0;
    }
  }
  return ::clock_gettime(clock, now);
}

ssize_t getrandom(void* out, std::size_t size, unsigned flags) {
  // The size alone tells a key draw from the others.
  if (size == 32) {
    runOnce(hooks().inKeyDraw);
    hooks().keysDrawn.fetch_add(1);
    const ssize_t got = ::getrandom(out, size, flags);
    runOnce(hooks().afterKeyDraw);
    return got;
  }
  runOnce(hooks().inKernelDraw);
  hooks().kernelDraws.fetch_add(1);
  return ::getrandom(out, size, flags);
}

void* mmap(void* address, std::size_t size, int protection, int flags, int fd, off_t offset) {
  runOnce(hooks().inMmap);
  // Checked after the hook, which can therefore still make this very call fail.
  if (hooks().mmapFails.load()) return MAP_FAILED;
  void* memory = ::mmap(address, size, protection, flags, fd, offset);
  if (memory != MAP_FAILED) {
    gMappedBytes.store(size);
    for (int i = 0; i < kTracked; ++i) {
      void* empty = nullptr;
      if (gMapped[i].compare_exchange_strong(empty, memory)) {
        // The slot may hold the advice of an earlier mapping, which must not count for this one.
        gAdvice[i].store(0);
        break;
      }
    }
  }
  return memory;
}

int munmap(void* address, std::size_t size) {
  const int result = ::munmap(address, size);
  if (result != 0) return result;
  for (std::atomic<void*>& slot : gMapped) {
    void* expected = address;
    if (slot.compare_exchange_strong(expected, nullptr)) break;
  }
  hooks().pagesUnmapped.fetch_add(1);
  return result;
}

int madvise(void* address, std::size_t size, int advice) {
  if (advice == MADV_WIPEONFORK && hooks().wipeOnForkMissing.load()) return -1;
  const int result = ::madvise(address, size, advice);
  const int slot = trackedSlot(address);
  // Advice over part of a mapping is not recorded, and the range check keeps the shift within 32
  // bits.
  if (result == 0 && slot >= 0 && size >= gMappedBytes.load() && advice >= 0 && advice < 32) {
    gAdvice[slot].fetch_or(1u << advice);
  }
  return result;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  // Returned rather than put in errno, as pthread functions report errors.
  if (hooks().keyCreateFails.load()) return EAGAIN;
  hooks().keysCreated.fetch_add(1);
  return ::pthread_key_create(key, destructor);
}

int pthread_key_delete(pthread_key_t key) { return ::pthread_key_delete(key); }

int pthread_setspecific(pthread_key_t key, const void* value) {
  return ::pthread_setspecific(key, value);
}

int pthread_atfork(void (*prepare)(), void (*parent)(), void (*child)()) {
  hooks().atforkCalls.fetch_add(1);
  runOnce(hooks().inAtfork);
  return ::pthread_atfork(prepare, parent, child);
}

int sodium_init() {
  runOnce(hooks().inSodiumInit);
  return ::sodium_init();
}

pid_t getpid() { return ::getpid(); }

int dladdr(const void* address, Dl_info* info) { return ::dladdr(address, info); }

void* dlopen(const char* file, int mode) { return ::dlopen(file, mode); }

// Reads the pages themselves, so none may be unmapped meanwhile; with no page tracked the answer
// is true.
bool mappedPagesHoldNothing() {
  const std::size_t bytes = gMappedBytes.load();
  for (const std::atomic<void*>& slot : gMapped) {
    const auto* page = static_cast<const unsigned char*>(slot.load());
    if (page == nullptr) continue;
    for (std::size_t b = 0; b < bytes; ++b) {
      if (page[b] != 0) return false;
    }
  }
  return true;
}

bool advised(const void* page, int advice) {
  const int slot = trackedSlot(page);
  // The slot is tested first, so that -1 never indexes the table.
  return slot >= 0 && advice >= 0 && advice < 32 && (gAdvice[slot].load() >> advice & 1u) != 0;
}

int pagesMapped() {
  int count = 0;
  for (const std::atomic<void*>& slot : gMapped) count += slot.load() != nullptr;
  return count;
}

}  // namespace quillnote_test_system

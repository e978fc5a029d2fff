// The test side of the generator's substitution point (src/system/system.h): the system calls of a
// copy of the generator compiled with QUILLNOTE_IDENTIFIER_TEST_SYSTEM land here. Each goes to the
// system unless a test asked otherwise through hooks(): fail it, fork or wait inside it, count
// it. The hooks are process-wide; a test sets them on a thread of its own and clears them.
#ifndef QUILLNOTE_IDENTIFIER_TEST_SYSTEM_H
#define QUILLNOTE_IDENTIFIER_TEST_SYSTEM_H

#include <dlfcn.h>
#include <pthread.h>
#include <sys/types.h>
#include <ctime>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quillnote_test_system {

int clock_gettime(clockid_t clock, timespec* now);
ssize_t getrandom(void* out, std::size_t size, unsigned flags);
void* mmap(void* address, std::size_t size, int protection, int flags, int fd, off_t offset);
int munmap(void* address, std::size_t size);
int madvise(void* address, std::size_t size, int advice);
int pthread_key_create(pthread_key_t* key, void (*destructor)(void*));
int pthread_key_delete(pthread_key_t key);
int pthread_setspecific(pthread_key_t key, const void* value);
int pthread_atfork(void (*prepare)(), void (*parent)(), void (*child)());
int sodium_init();
pid_t getpid();
int dladdr(const void* address, Dl_info* info);
void* dlopen(const char* file, int mode);

struct Hooks {
  std::atomic<bool> mmapFails{false};
  std::atomic<bool> wipeOnForkMissing{false};  // madvise(MADV_WIPEONFORK) fails
  std::atomic<bool> keyCreateFails{false};
  std::atomic<std::uint64_t> frozenTicks{0};  // when not 0, the wall clock reads this tick
  // When not 0, the monotonic clock moves on by this much at each reading, from this much at the
  // first: readings are not whole seconds apart.
  std::atomic<long> monotonicStepNanos{0};
  std::atomic<int> monotonicReads{0};  // readings of that clock since the step was set
  // Each runs inside its call, before the system's, then clears itself (one shot).
  std::atomic<void (*)()> inWallClock{nullptr};
  std::atomic<void (*)()> inKeyDraw{nullptr};     // a getrandom of a whole key
  std::atomic<void (*)()> afterKeyDraw{nullptr};  // the same, once the kernel wrote the key
  std::atomic<void (*)()> inKernelDraw{nullptr};  // a getrandom of fewer bytes
  std::atomic<void (*)()> inMmap{nullptr};
  std::atomic<void (*)()> inSodiumInit{nullptr};
  std::atomic<void (*)()> inAtfork{nullptr};
  std::atomic<int> keysDrawn{0};
  std::atomic<int> kernelDraws{0};
  std::atomic<int> pagesUnmapped{0};  // by munmap calls the system carried out
  std::atomic<int> keysCreated{0};
  std::atomic<int> atforkCalls{0};
};
Hooks& hooks();

// Every page the generator mapped and has not unmapped holds only zero bytes (wiped, spare).
bool mappedPagesHoldNothing();
// Pages mapped and not unmapped (a munmap the system refused unmaps nothing).
int pagesMapped();
// Whether madvise(`advice`) succeeded over the whole of the mapping that starts at `page`.
bool advised(const void* page, int advice);

}  // namespace quillnote_test_system

#endif  // QUILLNOTE_IDENTIFIER_TEST_SYSTEM_H

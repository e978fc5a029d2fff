#include "thread_key/thread_key.h"

#include <atomic>
#include <cerrno>
#include <new>

#include "setup/setup.h"
#include "system/system.h"

namespace quillnote {
namespace detail {

namespace {

void fillFromKernel(unsigned char* out, std::size_t size) {
  while (size > 0) {
    const ssize_t got = QUILLNOTE_SYSTEM(getrandom)(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      fatal("getrandom failed; refusing to generate guessable identifiers");
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
}

// Wiped pages of ended threads kept for the next threads' first identifiers: mapping, marking
// and first touching a page, and unmapping it, cost several microseconds each. Taken and given
// back by exchange, so no lock and no ABA: a page is in at most one slot or one thread at once.
constexpr int kSparePages = 16;
std::atomic<KeyPage*> gSpare[kSparePages] = {};  // "= {}": constant, not dynamic, at -O0 too

KeyPage* takeSpare() {
  for (std::atomic<KeyPage*>& spare : gSpare) {
    if (spare.load(std::memory_order_relaxed) == nullptr) continue;
    if (KeyPage* page = spare.exchange(nullptr, std::memory_order_acquire)) return page;
  }
  return nullptr;
}

void leaveParentTick(ThreadSlot& slot, std::uint32_t seed) { slot.sequence.leaveTick(seed); }

// kNoKey: the thread's first page (a spare one, or a new mapping), registered for release at
// thread exit and keyed.
KeyPage* beginKey(ThreadSlot& slot, void (*release)(void*)) {
  const ProcessSetUp* setUp = processSetUp(release);
  if (setUp == nullptr) return nullptr;  // stays kNoKey: this one from the kernel
  // No key to release a page with: a page would outlive its thread.
  if (!setUp->releaseKeyReady) {
    slot.stored = KeyPhase::kKernelOnly;
    return nullptr;
  }
  const std::size_t bytes = setUp->pageBytes;
  KeyPage* page = takeSpare();  // already marked wipe-on-fork; wiped, or zeroed by a fork
  if (page == nullptr) {
    void* memory = QUILLNOTE_SYSTEM(mmap)(nullptr, bytes, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    if (QUILLNOTE_SYSTEM(madvise)(memory, bytes, MADV_WIPEONFORK) != 0) {
      QUILLNOTE_SYSTEM(munmap)(memory, bytes);
      slot.stored = KeyPhase::kKernelOnly;
      return nullptr;
    }
    QUILLNOTE_SYSTEM(madvise)(memory, bytes, MADV_DONTDUMP);  // keys stay out of core files
    page = static_cast<KeyPage*>(memory);  // mmap hands out zeroed pages: no mark
  }
  if (QUILLNOTE_SYSTEM(pthread_setspecific)(setUp->releaseKey, page) != 0) {
    QUILLNOTE_SYSTEM(munmap)(page, bytes);
    throw std::bad_alloc();
  }
  slot.page = page;
  slot.pageBytes = bytes;
  slot.stored = KeyPhase::kKeyed;
  rekey(*page, &fillFromKernel);
  return page;
}

// kWipedByFork: a child's own key, and its own place in time after its parent's identifiers.
KeyPage* rekeyAfterFork(ThreadSlot& slot) {
  KeyPage* page = slot.page;
  rekey(*page, &fillFromKernel);
  leaveParentTick(slot, static_cast<std::uint32_t>(take(*page, kSeedBytes)));
  return page;
}

// kKernelOnly, kReleased, and kNoKey while the set-up runs elsewhere: nothing to key; a child
// still leaves its parent's millisecond.
KeyPage* fromKernel(ThreadSlot& slot) {
  const pid_t pid = QUILLNOTE_SYSTEM(getpid)();
  if (slot.kernelPid != 0 && slot.kernelPid != pid) {
    leaveParentTick(slot, static_cast<std::uint32_t>(draw(nullptr, kSeedBytes)));
  }
  slot.kernelPid = pid;
  return nullptr;
}

}  // namespace

KeyPhase phaseOf(const ThreadSlot& slot) {
  if (slot.stored == KeyPhase::kKeyed && !stillKeyed(*slot.page)) return KeyPhase::kWipedByFork;
  return slot.stored;
}

KeyPage* readyKey(ThreadSlot& slot, void (*release)(void*)) {
  switch (phaseOf(slot)) {
    case KeyPhase::kKeyed:
      return slot.page;
    case KeyPhase::kWipedByFork:
      return rekeyAfterFork(slot);
    case KeyPhase::kNoKey:
      if (KeyPage* page = beginKey(slot, release)) return page;
      return fromKernel(slot);
    case KeyPhase::kKernelOnly:
    case KeyPhase::kReleased:
      break;
  }
  return fromKernel(slot);
}

bool stillInKernelProcess(const ThreadSlot& slot) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return QUILLNOTE_SYSTEM(getpid)() == slot.kernelPid;
}

// Runs in the page's thread when it ends, in the round of pthread_key destructors that follows
// the page's registration, or later in the same round (see setup.cpp).
void releaseKey(ThreadSlot& slot, void* page) {
  auto* keyPage = static_cast<KeyPage*>(page);
  sodium_memzero(keyPage, sizeof(KeyPage));
  bool kept = false;
  for (int i = 0; i < kSparePages && !kept; ++i) {
    KeyPage* empty = nullptr;
    kept = gSpare[i].compare_exchange_strong(empty, keyPage, std::memory_order_release,
                                             std::memory_order_relaxed);
  }
  if (!kept) QUILLNOTE_SYSTEM(munmap)(page, slot.pageBytes);
  slot.page = nullptr;
  slot.stored = KeyPhase::kReleased;  // a later destructor must not map a page nobody releases
}

std::uint64_t drawFromKernel(std::size_t bytes) {
  std::uint64_t value = 0;
  fillFromKernel(reinterpret_cast<unsigned char*>(&value), bytes);
  return value;
}

}  // namespace detail
}  // namespace quillnote

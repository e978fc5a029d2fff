#include "counting_allocator.h"

#include <cstddef>
#include <cstdlib>

namespace quillnote_alloc {
namespace {

// Trivial and zero-initialised, so the thread-local needs no initialiser of its own and is usable
// from the first allocation of every thread, the runtime's own included.
struct ThreadState {
  bool armed;
  bool paused;
  Mode mode;
  long failAt;
  long seen;
  long firstInjected;
  long live;
  unsigned long long calls;
};

thread_local ThreadState tState;

// Decides the fate of one allocation call on this thread.
bool injectHere(long* index) noexcept {
  ThreadState& state = tState;
  ++state.calls;
  if (!state.armed || state.paused) return false;
  const long n = state.seen++;
  const bool fail = state.mode == Mode::kOnlyNth ? n == state.failAt : n >= state.failAt;
  if (fail && state.firstInjected < 0) state.firstInjected = n;
  *index = n;
  return fail;
}

void* allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  long index = -1;
  if (injectHere(&index)) {
    if (nothrow) return nullptr;
    throw InjectedBadAlloc(index);
  }
  if (size == 0) size = 1;
  void* block = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    block = std::malloc(size);
  } else if (posix_memalign(&block, alignment, size) != 0) {
    block = nullptr;
  }
  if (block == nullptr) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  ++tState.live;
  return block;
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  --tState.live;
  std::free(block);
}

std::size_t plain() { return 0; }
std::size_t aligned(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

}  // namespace

void arm(Mode mode, long n) noexcept {
  ThreadState& state = tState;
  state.mode = mode;
  state.failAt = n;
  state.seen = 0;
  state.firstInjected = -1;
  state.paused = false;
  state.armed = true;
}

Report disarm() noexcept {
  ThreadState& state = tState;
  state.armed = false;
  return Report{state.seen, state.firstInjected >= 0, state.firstInjected};
}

long liveAllocations() noexcept { return tState.live; }

unsigned long long allocationsOnThisThread() noexcept { return tState.calls; }

Paused::Paused() noexcept : wasPaused_(tState.paused) { tState.paused = true; }
Paused::~Paused() { tState.paused = wasPaused_; }

}  // namespace quillnote_alloc

using quillnote_alloc::aligned;
using quillnote_alloc::allocate;
using quillnote_alloc::plain;
using quillnote_alloc::release;

// Every replaceable form: throwing, nothrow, aligned, aligned nothrow, each for objects and
// arrays; and every delete, sized and aligned ones included, so no allocation escapes the count.
void* operator new(std::size_t size) { return allocate(size, plain(), false); }
void* operator new[](std::size_t size) { return allocate(size, plain(), false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, plain(), true);  // never throws: nothrow failures return nullptr
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, plain(), true);  // never throws: nothrow failures return nullptr
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, aligned(alignment), false);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, aligned(alignment), false);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, aligned(alignment), true);  // never throws: nothrow failures return nullptr
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, aligned(alignment), true);  // never throws: nothrow failures return nullptr
}

void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release(block);
}

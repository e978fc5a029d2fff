// Where a thread's identifiers take their random bits from, and the moves between its states.
// Internal to the identifier library.
//
// States (KeyPhase), and the one function that makes each move:
//   kNoKey        -> kKeyed (beginKey: a page mapped, marked wipe-on-fork, keyed from the kernel)
//                 -> kKernelOnly (beginKey: no MADV_WIPEONFORK, or no release key)
//                 stays while the process's set-up runs in another thread (bits from the kernel)
//   kKeyed        -> kWipedByFork (the kernel, in a forked child: the page is zeroed, its mark
//                    gone; phaseOf tells it from kKeyed)
//                 -> kReleased (releaseKey, at thread exit)
//   kWipedByFork  -> kKeyed (rekeyAfterFork: a new key, and the parent's millisecond left)
//   kKernelOnly, kReleased: final. Each identifier draws from getrandom; one made in another
//                    process than the last leaves that process's millisecond first.
// Threads: a slot belongs to its thread. Failure: beginKey throws std::bad_alloc when the page
// cannot be mapped or registered, having changed nothing; getrandom failing aborts.
#ifndef QUILLNOTE_IDENTIFIER_THREAD_KEY_H
#define QUILLNOTE_IDENTIFIER_THREAD_KEY_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "keystream/keystream.h"
#include "sequence/sequence.h"

namespace quillnote {
namespace detail {

enum class KeyPhase : std::uint8_t { kNoKey, kKeyed, kWipedByFork, kKernelOnly, kReleased };

// Constant-initialised and trivially destructible, so that reaching it needs no guard and
// loading the library runs no initialiser. The sequence stays outside the wiped page so that a
// forked child goes on counting upwards.
struct ThreadSlot {
  KeyPage* page;  // set exactly in kKeyed (and so in kWipedByFork)
  std::size_t pageBytes;
  Sequence sequence;
  pid_t kernelPid;  // the process this thread last drew kernel bits in, 0 before
  KeyPhase stored;  // never kWipedByFork: that one only the page tells
};

KeyPhase phaseOf(const ThreadSlot& slot);

// The page the next identifier draws from, keyed in this process, or nullptr for the kernel.
// Makes whichever move the thread's state calls for; `release` is the thread-exit hook.
KeyPage* readyKey(ThreadSlot& slot, void (*release)(void*));

// For a thread drawing from the kernel: whether it is still in the process it drew in.
bool stillInKernelProcess(const ThreadSlot& slot);

// Whether the bits drawn since readyKey returned `page` are still this process's own: false in
// a child forked meanwhile, which must make its identifier again.
inline bool stillOwn(const ThreadSlot& slot, const KeyPage* page) {
  return page != nullptr ? stillKeyed(*page) : stillInKernelProcess(slot);
}

// Wipes the page and gives it up (kept for a later thread, or unmapped); at thread exit.
void releaseKey(ThreadSlot& slot, void* page);

// `bytes` (at most 8) random bytes from the kernel.
std::uint64_t drawFromKernel(std::size_t bytes);

// `bytes` (at most 8) random bytes from the page, or from the kernel when it is nullptr.
inline std::uint64_t draw(KeyPage* page, std::size_t bytes) {
  return page != nullptr ? take(*page, bytes) : drawFromKernel(bytes);
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_IDENTIFIER_THREAD_KEY_H

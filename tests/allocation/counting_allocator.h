// Counting replacements of every form of the global operator new and delete, with failure
// injection: the one allocator of the allocation test and of the benchmarks' allocation figures
// (CMake: quillnote_count_allocations). It replaces the allocator of the whole process, the two
// libraries included. Every count is per thread, so threads never share a cache line through it.
//
//   quillnote_alloc::arm(quillnote_alloc::Mode::kOnlyNth, 3);  // the 4th allocation fails
//   ...                                                        // on this thread only
//   quillnote_alloc::Report report = quillnote_alloc::disarm();
//
// Injection is armed per thread, so nothing the test framework does on another thread can be hit.
// Disarm before any assertion or output: both allocate.
#ifndef QUILLNOTE_TESTS_COUNTING_ALLOCATOR_H
#define QUILLNOTE_TESTS_COUNTING_ALLOCATOR_H

#include <new>

namespace quillnote_alloc {

// The exception an injected failure throws. A type of its own, so a test can tell it from a
// std::bad_alloc that the code under test made up, or a copy it replaced ours with; index() is
// the number of the allocation that failed, counted from 0 since arm().
class InjectedBadAlloc : public std::bad_alloc {
 public:
  explicit InjectedBadAlloc(long index) noexcept : index_(index) {}
  const char* what() const noexcept override { return "injected allocation failure"; }
  long index() const noexcept { return index_; }

 private:
  long index_;
};

enum class Mode {
  kOnlyNth,    // allocation n fails, every other one succeeds
  kFromNthOn,  // allocation n and every later one fail
};

// What happened on this thread between arm() and disarm().
struct Report {
  long allocations;    // allocation calls seen (failed ones included), outside Paused scopes
  bool injected;       // at least one failure was injected
  long firstInjected;  // the index of the first injected failure, -1 if none
};

// Starts counting this thread's allocations from 0 and makes allocation n fail as mode says.
// Not nested: arming an armed thread starts again.
void arm(Mode mode, long n) noexcept;

// Stops injecting on this thread and says what happened since arm().
Report disarm() noexcept;

// Blocks this thread was handed minus blocks this thread gave back, since the thread started
// (a block freed by another thread counts there). Failed allocations do not count.
long liveAllocations() noexcept;

// Allocation calls this thread made since it started, armed or not, failed and paused ones
// included.
unsigned long long allocationsOnThisThread() noexcept;

// While one of these lives on a thread, that thread's allocations neither count as allocation
// points nor fail: for setting up the object an operation works on, inside the armed region.
class Paused {
 public:
  Paused() noexcept;
  ~Paused();
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;

 private:
  bool wasPaused_;
};

}  // namespace quillnote_alloc

#endif  // QUILLNOTE_TESTS_COUNTING_ALLOCATOR_H

// What the benchmark program (launcher.cpp) offers the cases it loads: the counting malloc of the
// memory table. The counting operator new is tests/allocation/counting_allocator.h's.
#ifndef QUILLNOTE_BENCHMARKS_PROCESS_H
#define QUILLNOTE_BENCHMARKS_PROCESS_H

#include <cstdint>

namespace quillnote {
namespace bench {

struct MallocCounts {
  std::uint64_t calls, bytes;
};

// Counts every malloc, calloc, realloc and aligned allocation of the process, from zero, until
// stopCountingMallocs; for one measurement at a time.
void startCountingMallocs();
MallocCounts stopCountingMallocs();

}  // namespace bench
}  // namespace quillnote

#endif  // QUILLNOTE_BENCHMARKS_PROCESS_H

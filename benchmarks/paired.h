// The paired runner: every pair of subjects measured sample by sample in one
// process, ours and the other alternating in short batches, so that both see the
// same phase of a shared machine. The figures are judged by these ratios.
#ifndef QUILLNOTE_BENCHMARKS_PAIRED_H
#define QUILLNOTE_BENCHMARKS_PAIRED_H

#include <cstddef>
#include <string>
#include <vector>

namespace quillnote {
namespace bench {

struct PairedOptions {
  int samples = 201;     // pairs of batches per pair of subjects
  double batchMs = 1.0;  // each batch runs for at least this long
  std::string filter;    // only groups whose name contains one of its comma-separated items
  bool scaling = true;   // the runs on more threads too
};

// One measured pair: `ours` (or the 1-thread run) against `other`, the per-operation
// seconds of each batch, sample by sample.
struct PairResult {
  std::string group;
  std::string ours, other;
  int threads = 1;  // threads of `other`; `ours` is then the same subject on 1 thread
  std::vector<double> oursSeconds, otherSeconds;
  std::string error;
};

// Runs every pair and prints its table; returns the results (errors included).
std::vector<PairResult> runPairs(const PairedOptions& options);

// One line per memory subject, per message.
struct MemoryResult {
  std::string subject;
  double allocations = 0, requestedBytes = 0, heapBytes = 0, residentBytes = 0, heldBytes = 0;
  double totalBytes() const { return heapBytes + heldBytes; }
};

// Keeps `messages` messages of every memory subject alive in turn and prints the table.
std::vector<MemoryResult> runMemory(std::size_t messages);

// Prints the figures from the paired ratios and the memory table; returns false if a figure
// could not be computed because a pair failed (a figure NOT MET is not an error).
bool printPairedFigures(const std::vector<PairResult>& pairs,
                        const std::vector<MemoryResult>& memory);

}  // namespace bench
}  // namespace quillnote

#endif  // QUILLNOTE_BENCHMARKS_PAIRED_H

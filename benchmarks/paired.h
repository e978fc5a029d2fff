// The paired runner: every pair of subjects measured sample by sample in one process, ours and
// the other alternating in short batches (1 ms), the order swapped every sample, so that both
// see the same phase of a shared machine; each sample gives one ratio, and a figure is the
// median of those ratios with its 10th and 90th percentile. The figures are judged by these.
//
// What Google Benchmark does for us and what it cannot: its repetitions with
// --benchmark_enable_random_interleaving run every case several times in a shuffled order, so
// each case's median samples the machine's phases alike (the absolute table uses them). It
// gives a median per case, not per pair: the ratio of two such medians still moves with the
// phases each case happened to meet, and it has no per-pair spread. So this runner keeps the
// pairing (adjacent batches, alternating order, the median of the per-sample ratios and its
// percentiles). The rows on n threads are Google Benchmark's: paired runs of n threads against
// one, from a pool of threads started once, spread over three runs as widely as the ratio of
// its interleaved medians (a shared machine's other work decides both), so that machinery went.
// The case bodies, their registration and the allocation checks are
// shared with Google Benchmark (support.h).
//
// Adding a paired case: write the body once as a template on its loop and register it with
// QN_CASE(body, "Group", "subject") (support.h): every subject of a group is paired with the
// group's "quillnote", so a floor, a peer or a by-hand version is compared by registering it
// under the same group. A case against the releases is an operation of the drivers
// (releases/driver.cpp: one function and its line in kOperations); it is paired, for every
// release that has it, in group "NAME, against releases". A figure is one line in
// printPairedFigures (paired.cpp), or in kAgainst there for a release case.
#ifndef QUILLNOTE_BENCHMARKS_PAIRED_H
#define QUILLNOTE_BENCHMARKS_PAIRED_H

#include <cstddef>
#include <string>
#include <vector>

#include "report.h"

namespace quillnote {
namespace bench {

struct PairedOptions {
  int samples = 201;     // pairs of batches per pair of subjects
  double batchMs = 1.0;  // each batch runs for at least this long
  std::string filter;    // only groups whose name contains one of its comma-separated items
};

// One measured pair: `ours` against `other`, the per-operation seconds of each batch, sample by
// sample.
struct PairResult {
  std::string group;
  std::string ours, other;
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

// Prints the figures from the paired ratios, the memory table and, for the rows on every core,
// Google Benchmark's medians; returns false if a figure could not be computed because a case
// failed (a figure NOT MET is not an error).
bool printPairedFigures(const std::vector<PairResult>& pairs,
                        const std::vector<MemoryResult>& memory, const AbsoluteMedians& absolute);

}  // namespace bench
}  // namespace quillnote

#endif  // QUILLNOTE_BENCHMARKS_PAIRED_H

// The benchmark program: the allocation figures (from the
// tests' counting allocator), the shared test data, and a
// main() that runs every registered case under Google Benchmark (the absolute
// table, report.cpp), then every pair of subjects alternating in one process (the
// ratios, paired.cpp), then the memory table (memory.cpp), and prints the figures
// Quillnote has to reach, judged by the paired ratios.
//
//   quillnote_benchmarks [--qn_samples=N] [--qn_batch_ms=X] [--qn_filter=TEXT,...]
//                        [--qn_memory_messages=N] [--qn_parts=absolute,paired,memory]
//                        [Google Benchmark options]
// scripts/run-benchmarks.sh runs all of it with the defaults.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "counting_allocator.h"
#include "paired.h"
#include "report.h"
#include "support.h"

namespace quillnote {
namespace bench {

// The tests' counting allocator replaces the global operator new of this program.
std::uint64_t allocationsOnThisThread() { return quillnote_alloc::allocationsOnThisThread(); }

void reportAllocations(benchmark::State& state, std::uint64_t before, double expected) {
  const std::uint64_t total = allocationsOnThisThread() - before;
  const auto iterations = static_cast<std::uint64_t>(state.iterations());
  state.counters["allocs"] = benchmark::Counter(
      iterations == 0 ? 0.0 : static_cast<double>(total) / static_cast<double>(iterations),
      benchmark::Counter::kAvgThreads);
  if (expected >= 0 && total != static_cast<std::uint64_t>(expected) * iterations) {
    char message[128];
    std::snprintf(message, sizeof message, "%.3f operator new calls per iteration, expected %.0f",
                  static_cast<double>(total) / static_cast<double>(iterations), expected);
    state.SkipWithError(message);
  }
}

// Reads the counter only through allocationsOnThisThread(), so it follows whatever counts.
void reportAllocations(Batch& batch, std::uint64_t before, double expected) {
  const std::uint64_t total = allocationsOnThisThread() - before;
  if (expected >= 0 && total != static_cast<std::uint64_t>(expected) * batch.iterations()) {
    char message[128];
    std::snprintf(message, sizeof message, "%.3f operator new calls per iteration, expected %.0f",
                  static_cast<double>(total) / static_cast<double>(batch.iterations()), expected);
    batch.SkipWithError(message);
  }
}

const std::string& topic20() {
  static const std::string topic = "target://orders.new1";
  return topic;
}

const std::string& topic255() {
  static const std::string topic = [] {
    std::string text = "target://";
    const char pattern[] = "orders.created.eu-west/";
    while (text.size() < 255) text += pattern[text.size() % (sizeof pattern - 1)];
    return text;
  }();
  return topic;
}

}  // namespace bench
}  // namespace quillnote

namespace {

// Takes this program's own options (--qn_...) out of argv before Google Benchmark sees them.
struct Options {
  quillnote::bench::PairedOptions paired;
  std::size_t memoryMessages = 1000000;
  bool absolute = true, pairs = true, memory = true;
};

bool parseOptions(int& argc, char** argv, Options& options) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    auto value = [&](const char* name, std::string& out) {
      const std::string prefix = std::string("--") + name + "=";
      if (argument.compare(0, prefix.size(), prefix) != 0) return false;
      out = argument.substr(prefix.size());
      return true;
    };
    std::string text;
    if (value("qn_samples", text)) {
      options.paired.samples = std::max(1, std::atoi(text.c_str()));
    } else if (value("qn_batch_ms", text)) {
      options.paired.batchMs = std::atof(text.c_str());
    } else if (value("qn_filter", text)) {
      options.paired.filter = text;
    } else if (value("qn_memory_messages", text)) {
      options.memoryMessages = static_cast<std::size_t>(std::max(1L, std::atol(text.c_str())));
    } else if (value("qn_parts", text)) {
      options.absolute = text.find("absolute") != std::string::npos;
      options.pairs = text.find("paired") != std::string::npos;
      options.memory = text.find("memory") != std::string::npos;
    } else if (argument.rfind("--qn_", 0) == 0) {
      std::fprintf(stderr, "unknown option %s\n", argument.c_str());
      return false;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return true;
}

}  // namespace

// Called by the program (launcher.cpp) once it has loaded this module.
extern "C" __attribute__((visibility("default"))) int quillnote_bench_main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) return 2;
  namespace qb = quillnote::bench;
  if (!qb::registerReleaseCases()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The shared texts are made on first use; make them now so no case counts
  // their allocations.
  benchmark::DoNotOptimize(qb::targetTopic().size() + qb::replyTopic().size() +
                           qb::messageType().size() + qb::userId().size() + qb::topic20().size() +
                           qb::topic255().size() + qb::memoryText(0).size());
  bool ok = true;
  qb::AbsoluteMedians absolute;
  if (options.absolute) ok = qb::runAbsoluteTable(absolute) && ok;
  benchmark::Shutdown();
  std::vector<qb::PairResult> pairs;
  if (options.pairs) pairs = qb::runPairs(options.paired);
  for (const qb::PairResult& pair : pairs) ok = ok && pair.error.empty();
  std::vector<qb::MemoryResult> memory;
  if (options.memory) memory = qb::runMemory(options.memoryMessages);
  // With every part run and no filter, every figure must have been computed.
  const bool complete = qb::printPairedFigures(pairs, memory, absolute);
  if (options.absolute && options.pairs && options.memory && options.paired.filter.empty())
    ok = ok && complete;
  return ok ? 0 : 1;
}

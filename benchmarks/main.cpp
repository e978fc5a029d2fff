// The benchmark program: a counting operator new, the shared test data, and a
// main() that runs every registered case and then prints the side-by-side
// table, with each ratio computed from medians of the same run, and the figures
// Quillnote has to reach.
//
//   quillnote_benchmarks --benchmark_repetitions=9   # what
//   scripts/run-benchmarks.sh runs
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

#include "support.h"

// Counting replacements of the global allocation functions. The counter is per
// thread, so the multi-threaded cases neither share a cache line through it nor
// miscount each other's blocks.
namespace {
thread_local std::uint64_t tAllocations = 0;

void* countedAllocate(std::size_t size) {
  ++tAllocations;
  if (size == 0) size = 1;
  if (void* block = std::malloc(size)) return block;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++tAllocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++tAllocations;
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace quillnote {
namespace bench {

std::uint64_t allocationsOnThisThread() { return tAllocations; }

void reportAllocations(benchmark::State& state, std::uint64_t before, double expected) {
  const std::uint64_t total = tAllocations - before;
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

const unsigned char* payloadBytes() {
  static const unsigned char bytes[kPayloadBytes] = {
      0x51, 0x75, 0x69, 0x6c, 0x6c, 0x6e, 0x6f, 0x74, 0x65, 0x20, 0x70, 0x61, 0x79,
      0x6c, 0x6f, 0x61, 0x64, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
      0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
      0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x20, 0x21, 0x22,
      0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x2b, 0x2c, 0x2d, 0x2e};
  return bytes;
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

// One line of the table: the median of one subject in one case.
struct Row {
  std::string subject;
  double cpuNanoseconds = 0;
  double allocations = -1;  // -1: not counted
};

// Cases in the order of the table; within a case, subjects in the order they
// ran.
struct Table {
  std::vector<std::string> order;
  std::map<std::string, std::vector<Row>> cases;
  bool errors = false;

  const Row* find(const std::string& group, const std::string& subject) const {
    auto found = cases.find(group);
    if (found == cases.end()) return nullptr;
    for (const Row& row : found->second)
      if (row.subject == subject) return &row;
    return nullptr;
  }
};

// Keeps the usual console output and also collects the medians (or, with a
// single repetition, the one run) for the table.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal: a reporter passed in ignores --benchmark_color.
  explicit CollectingReporter(Table& table)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), table_(table) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        table_.errors = true;
        continue;
      }
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      const std::string& name = run.run_name.function_name;
      const std::size_t slash = name.find('/');
      std::string group = name.substr(0, slash);
      if (run.threads > 1) group += ", " + std::to_string(run.threads) + " threads";
      Row row;
      row.subject = slash == std::string::npos ? name : name.substr(slash + 1);
      row.cpuNanoseconds = run.GetAdjustedCPUTime();  // every case reports in nanoseconds
      auto counter = run.counters.find("allocs");
      if (counter != run.counters.end()) row.allocations = counter->second.value;
      if (table_.cases.find(group) == table_.cases.end()) table_.order.push_back(group);
      table_.cases[group].push_back(row);
    }
  }

 private:
  Table& table_;
};

void printTable(const Table& table) {
  std::printf(
      "\n| case | subject | median CPU ns | ratio to quillnote | "
      "allocs/op |\n");
  std::printf("|---|---|---:|---:|---:|\n");
  for (const std::string& group : table.order) {
    const Row* ours = table.find(group, "quillnote");
    for (const Row& row : table.cases.at(group)) {
      char ratio[32] = "";
      if (ours != nullptr && ours->cpuNanoseconds > 0)
        std::snprintf(ratio, sizeof ratio, "%.2f", row.cpuNanoseconds / ours->cpuNanoseconds);
      char allocations[32] = "";
      if (row.allocations >= 0)
        std::snprintf(allocations, sizeof allocations, "%.2f", row.allocations);
      std::printf("| %s | %s | %.1f | %s | %s |\n", group.c_str(), row.subject.c_str(),
                  row.cpuNanoseconds, ratio, allocations);
    }
  }
}

// A figure is "a / b" from one run; at most or at least the goal (0: no goal, for reference).
struct Figure {
  const char* what;
  std::string groupA, subjectA, groupB, subjectB;
  bool atMost;
  double goal;
};

void printFigures(const Table& table) {
  auto fastestPeer = [&](const std::string& group) -> std::string {
    std::string best;
    double bestTime = 0;
    auto found = table.cases.find(group);
    if (found == table.cases.end()) return best;
    for (const Row& row : found->second) {
      if (row.subject == "quillnote" || row.subject.rfind("floor", 0) == 0) continue;
      if (best.empty() || row.cpuNanoseconds < bestTime) {
        best = row.subject;
        bestTime = row.cpuNanoseconds;
      }
    }
    return best;
  };
  const std::vector<Figure> figures = {
      {"identifier / 36-char string floor", "Identifier", "quillnote", "Identifier",
       "floor: std::string(36)", true, 3.5},
      {"boost random_generator / identifier", "Identifier", "boost random_generator", "Identifier",
       "quillnote", false, 10},
      {"proton uuid::random / identifier", "Identifier", "proton uuid::random().str()",
       "Identifier", "quillnote", false, 15},
      {"identifier per thread, 8 threads / 1 thread", "Identifier, 8 threads", "quillnote",
       "Identifier", "quillnote", true, 1.5},
      {"floor per thread, 8 threads / 1 thread (the machine's own scaling)",
       "Identifier, 8 threads", "floor: std::string(36)", "Identifier", "floor: std::string(36)",
       true, 0},
      {"fastest peer build / build", "Build", fastestPeer("Build"), "Build", "quillnote", false,
       15},
      {"fastest peer clone / clone", "Clone", fastestPeer("Clone"), "Clone", "quillnote", false,
       15},
      {"build / its floor", "Build", "quillnote", "Build", "floor: texts, payload, 2 clock reads",
       true, 0},
      {"clone / its floor", "Clone", "quillnote", "Clone", "floor: texts, block, 1 clock read",
       true, 0},
      // 2 against the branch-free loop is the earlier goal of 8 against an early-exit loop,
      // which is about 4 times slower than the branch-free one at 255 bytes (g++ -O3).
      {"plain loop / validateTopic, 255 bytes", "Validate 255 bytes", "plain loop",
       "Validate 255 bytes", "quillnote", false, 2},
      {"plain loop / validateTopic, 20 bytes", "Validate 20 bytes", "plain loop",
       "Validate 20 bytes", "quillnote", false, 1},
  };
  std::printf("\n| figure | measured | goal | |\n|---|---:|---:|---|\n");
  for (const Figure& figure : figures) {
    const Row* a = table.find(figure.groupA, figure.subjectA);
    const Row* b = table.find(figure.groupB, figure.subjectB);
    std::string what = figure.what;
    if (figure.subjectA != "quillnote" && what.rfind("fastest peer", 0) == 0)
      what += " (" + figure.subjectA + ")";
    if (a == nullptr || b == nullptr || b->cpuNanoseconds <= 0) {
      std::printf("| %s | not run | %s %.1f | skipped |\n", what.c_str(),
                  figure.atMost ? "<=" : ">=", figure.goal);
      continue;
    }
    const double value = a->cpuNanoseconds / b->cpuNanoseconds;
    if (figure.goal <= 0) {  // shown for reference, no goal
      std::printf("| %s | %.2f | | |\n", what.c_str(), value);
      continue;
    }
    const bool met = figure.atMost ? value <= figure.goal : value >= figure.goal;
    std::printf("| %s | %.2f | %s %.1f | %s |\n", what.c_str(), value,
                figure.atMost ? "<=" : ">=", figure.goal, met ? "met" : "NOT MET");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The shared texts are made on first use; make them now so no case counts
  // their allocations.
  namespace qb = quillnote::bench;
  benchmark::DoNotOptimize(qb::targetTopic().size() + qb::replyTopic().size() +
                           qb::messageType().size() + qb::userId().size() + qb::topic20().size() +
                           qb::topic255().size());
  Table table;
  CollectingReporter reporter(table);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printTable(table);
  printFigures(table);
  return table.errors ? 1 : 0;
}

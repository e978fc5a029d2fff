// The absolute table: every Google Benchmark case, its median CPU time and allocation count,
// grouped by case. Ratios are judged from the paired run (paired.cpp), not from this table.
#include "report.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support.h"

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
      : ConsoleReporter(isatty(STDERR_FILENO) ? OO_ColorTabular : OO_Tabular), table_(table) {}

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
      "\n### Absolute medians (Google Benchmark)\n\nMedian CPU time per operation (real time for "
      "the "
      "thread-start cases); ratios of these medians are shown only for orientation: the "
      "figures use the paired ratios.\n\n| case | subject | median CPU ns | ratio "
      "to quillnote | "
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

}  // namespace

namespace quillnote {
namespace bench {

bool runAbsoluteTable(AbsoluteMedians& medians) {
  Table table;
  CollectingReporter reporter(table);
  // Google Benchmark's own lines go to stderr, so that stdout is the Markdown of the tables.
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printTable(table);
  for (const auto& group : table.cases)
    for (const Row& row : group.second) medians[{group.first, row.subject}] = row.cpuNanoseconds;
  return !table.errors;
}

}  // namespace bench
}  // namespace quillnote

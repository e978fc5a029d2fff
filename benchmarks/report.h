// The absolute table of the Google Benchmark run (report.cpp).
#ifndef QUILLNOTE_BENCHMARKS_REPORT_H
#define QUILLNOTE_BENCHMARKS_REPORT_H

#include <map>
#include <string>
#include <utility>

namespace quillnote {
namespace bench {

// The medians of the absolute table, in ns: (group, subject) -> time, the group with ", N
// threads" for a run on N threads.
using AbsoluteMedians = std::map<std::pair<std::string, std::string>, double>;

// Runs the Google Benchmark cases that benchmark::Initialize selected, with the usual console
// output, then prints the table of medians and gives them in `medians`. False if a case failed
// (its allocation check, say).
bool runAbsoluteTable(AbsoluteMedians& medians);

}  // namespace bench
}  // namespace quillnote

#endif  // QUILLNOTE_BENCHMARKS_REPORT_H

// The absolute table of the Google Benchmark run (report.cpp).
#ifndef QUILLNOTE_BENCHMARKS_REPORT_H
#define QUILLNOTE_BENCHMARKS_REPORT_H

namespace quillnote {
namespace bench {

// Runs the Google Benchmark cases that benchmark::Initialize selected, with the usual console
// output, then prints the table of medians. False if a case failed (its allocation check, say).
bool runAbsoluteTable();

}  // namespace bench
}  // namespace quillnote

#endif  // QUILLNOTE_BENCHMARKS_REPORT_H

#!/usr/bin/env bash
# The whole benchmark run in one command: installs what the benchmarks need, builds the releases
# whose commits this clone has and the bench preset (g++, Release; scripts/build-benchmarks.sh)
# and runs, in one process, every case under Google Benchmark (absolute medians, repetitions
# randomly interleaved), every pair of subjects alternating batch by batch (the ratios the
# figures are judged by; today's library against each release's own build in the release
# cases), the memory table, and the figures. The first lines say which builds were paired: the
# releases, or in a clone without their commits today's build under renamed SONAMEs. stdout is
# Markdown; Google Benchmark's console lines go to stderr.
#
# A whole run (no options) also rewrites docs/performance-run.md, the data docs/PERFORMANCE.md
# judges its goals by: the machine and builds, the figures table first, then the tables it is
# computed from. The page is never edited by hand for new data: re-run this. A run with options
# (one part, a filter, fewer samples) prints to stdout only, so a partial run never replaces the
# page's data; QUILLNOTE_BENCH_OUTPUT=FILE writes any run to FILE instead (empty: to no file).
# A failed run writes no file, so the last good run stays.
#   scripts/run-benchmarks.sh                  # the page's data, and stdout
#   scripts/run-benchmarks.sh [options...]     > run.md
# Options go to the program: Google Benchmark's (--benchmark_filter=Clone) and its own
# (--qn_samples=N, --qn_batch_ms=X, --qn_filter=TEXT, --qn_memory_messages=N,
# --qn_parts=absolute,paired,memory). QUILLNOTE_BENCH_REPETITIONS (default 9) sets how many
# repetitions each absolute median is taken from.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [ $# -eq 0 ]; then output=${QUILLNOTE_BENCH_OUTPUT-docs/performance-run.md}; else
  output=${QUILLNOTE_BENCH_OUTPUT-}; fi
scripts/build-benchmarks.sh >&2
binary=build/bench/benchmarks/quillnote_benchmarks
run=$(mktemp)
trap 'rm -f "$run" "$run.figures" "$run.tables"' EXIT
{
  model=$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1)
  echo "- Machine: $(nproc) cores, \"$model\", $(. /etc/os-release && echo "$PRETTY_NAME"), kernel" \
    "$(uname -r), clock source $(cat /sys/devices/system/clocksource/clocksource0/current_clocksource 2>/dev/null || echo unknown)," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start."
  commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
  git diff --quiet HEAD 2>/dev/null || commit="$commit with local changes"
  echo "- Compiler: $(g++ --version | head -1), Release; commit $commit; run" \
    "$(date -u '+%Y-%m-%d %H:%M') UTC; command: scripts/run-benchmarks.sh${*:+ $*}."
  "$binary" --benchmark_repetitions="${QUILLNOTE_BENCH_REPETITIONS:-9}" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 "$@"
} | tee "$run"
[ -n "$output" ] || exit 0
# The figures (the goals and their verdicts) first, then the tables they come from, in the
# program's order, each a section of the page; the lines before the first table (machine,
# compiler, builds) stay on top.
{
  echo "# The last benchmark run"
  echo
  echo "<!-- Written by scripts/run-benchmarks.sh; re-run it rather than edit this file. -->"
  echo
  echo "The data of [PERFORMANCE.md](PERFORMANCE.md), which says how it is measured and what it"
  echo "shows. Ratios are paired (median of the per-sample ratios, 10th and 90th percentile)."
  echo
  awk '/^### /{part = ($0 ~ /^### Figures/) ? "figures" : "tables"; sub(/^### /, "## ")}
       {print > (part == "" ? "/dev/stdout" : FILENAME "." part)}' "$run"
  cat "$run.figures" 2>/dev/null || true
  echo
  cat "$run.tables" 2>/dev/null || true
} >"$output.new"
mv "$output.new" "$output"
echo "run-benchmarks: wrote $output" >&2

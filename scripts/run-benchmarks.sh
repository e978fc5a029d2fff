#!/usr/bin/env bash
# The whole benchmark run in one command: installs what the benchmarks need, builds the releases
# whose commits this clone has and the bench preset (g++, Release; scripts/build-benchmarks.sh)
# and runs, in one process, every case under Google Benchmark (absolute medians, repetitions
# randomly interleaved), every pair of subjects alternating batch by batch (the ratios the
# figures are judged by; today's library against each release's own build in the release
# cases), the memory table, and the figures. The first lines say which builds were paired: the
# releases, or in a clone without their commits today's build under renamed SONAMEs. stdout is
# Markdown, ready to paste into docs/PERFORMANCE.md under "## The run below"; Google Benchmark's
# console lines go to stderr.
#   scripts/run-benchmarks.sh [options...]     > run.md
# Options go to the program: Google Benchmark's (--benchmark_filter=Clone) and its own
# (--qn_samples=N, --qn_batch_ms=X, --qn_filter=TEXT, --qn_memory_messages=N,
# --qn_parts=absolute,paired,memory). QUILLNOTE_BENCH_REPETITIONS (default 9) sets how many
# repetitions each absolute median is taken from.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/build-benchmarks.sh >&2
binary=build/bench/benchmarks/quillnote_benchmarks
model=$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1)
echo "- Machine: $(nproc) cores, \"$model\", $(. /etc/os-release && echo "$PRETTY_NAME"), kernel" \
  "$(uname -r), clock source $(cat /sys/devices/system/clocksource/clocksource0/current_clocksource 2>/dev/null || echo unknown)," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start."
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
git diff --quiet HEAD 2>/dev/null || commit="$commit with local changes"
echo "- Compiler: $(g++ --version | head -1), Release; commit $commit; run" \
  "$(date -u '+%Y-%m-%d %H:%M') UTC."
exec "$binary" --benchmark_repetitions="${QUILLNOTE_BENCH_REPETITIONS:-9}" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 "$@"

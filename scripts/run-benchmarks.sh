#!/usr/bin/env bash
# Installs what the benchmarks need, builds the bench preset (g++, Release) and runs every case,
# printing the side-by-side table of medians and the figures, ratios taken within this one run.
#   scripts/run-benchmarks.sh [google-benchmark options...]
# QUILLNOTE_BENCH_REPETITIONS (default 9) sets how many repetitions each median is taken from.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/build-benchmarks.sh
binary=build/bench/benchmarks/quillnote_benchmarks
echo "machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1)"
exec "$binary" --benchmark_repetitions="${QUILLNOTE_BENCH_REPETITIONS:-9}" \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 "$@"

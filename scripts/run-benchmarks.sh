#!/usr/bin/env bash
# Installs what the benchmarks need, builds the bench preset (g++, Release) and runs every case,
# printing the side-by-side table of medians and the figures, ratios taken within this one run.
#   scripts/run-benchmarks.sh [google-benchmark options...]
# QUILLNOTE_BENCH_REPETITIONS (default 9) sets how many repetitions each median is taken from.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh build benchmarks
cmake --preset bench >/dev/null
cmake --build --preset bench -j "${QUILLNOTE_JOBS:-$(nproc)}" >/dev/null
binary=build/bench/benchmarks/quillnote_benchmarks
[ -x "$binary" ] || { echo "run-benchmarks: $binary was not built (Google Benchmark missing?)" >&2; exit 1; }
echo "machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -1)"
exec "$binary" --benchmark_repetitions="${QUILLNOTE_BENCH_REPETITIONS:-9}" \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 "$@"

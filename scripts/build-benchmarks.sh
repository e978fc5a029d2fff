#!/usr/bin/env bash
# Installs what the benchmarks need and builds the bench preset (g++, Release): the one build
# that scripts/run-benchmarks.sh, scripts/instruction-counts.sh and the benchmark test stage use.
# Build output goes to stdout only when QUILLNOTE_VERBOSE_BUILD is set (the test stage sets it).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh build benchmarks
cmake --preset bench >/dev/null
if [ -n "${QUILLNOTE_VERBOSE_BUILD:-}" ]; then
  cmake --build --preset bench -j "${QUILLNOTE_JOBS:-$(nproc)}"
else
  cmake --build --preset bench -j "${QUILLNOTE_JOBS:-$(nproc)}" >/dev/null
fi
for binary in quillnote_benchmarks quillnote_instruction_counts; do
  [ -x "build/bench/benchmarks/$binary" ] ||
    { echo "build-benchmarks: build/bench/benchmarks/$binary was not built (Google Benchmark missing?)" >&2; exit 1; }
done

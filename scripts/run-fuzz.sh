#!/usr/bin/env bash
# Builds the validators' fuzz target with clang++ and libFuzzer (ASan+UBSan) and fuzzes for a
# bounded time, starting from the committed corpus (libFuzzer runs every corpus input first, so a
# failing one stops it). New inputs go to a scratch folder, not the corpus. The corpus replay of
# the ordinary builds is the CTest test validators_fuzz_replay.
#   scripts/run-fuzz.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}
scripts/install-deps.sh build
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target validators_fuzz -j "${QUILLNOTE_JOBS:-$(nproc)}"
corpus=tests/fuzz/corpus
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build/fuzz/tests/fuzz/validators_fuzz -max_total_time="$seconds" -max_len=1024 \
  -print_final_stats=1 "$scratch" "$corpus"

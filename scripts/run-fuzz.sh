#!/usr/bin/env bash
# Builds the validators' fuzz target with clang++ and libFuzzer (ASan+UBSan), replays the committed
# corpus, then fuzzes for a bounded time. New inputs go to a scratch folder, not the corpus.
#   scripts/run-fuzz.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}
scripts/install-deps.sh build
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target validators_fuzz validators_fuzz_replay
corpus=tests/fuzz/corpus
build/fuzz/tests/fuzz/validators_fuzz -runs=0 "$corpus"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build/fuzz/tests/fuzz/validators_fuzz -max_total_time="$seconds" -max_len=1024 \
  -print_final_stats=1 "$scratch" "$corpus"

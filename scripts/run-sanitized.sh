#!/usr/bin/env bash
# Builds one sanitizer preset (asan-gcc, asan-clang, tsan-gcc, tsan-clang) with GoogleTest
# instrumented the same way, and runs the whole CTest suite under it. Used by the test stages.
#   scripts/run-sanitized.sh PRESET
#
# The TSan runtimes of gcc 12 and clang 14 map their shadow memory at fixed addresses and abort
# with "unexpected memory mapping" on kernels that randomise mmap with more bits than they were
# built for. TSan builds therefore build (test discovery runs the binaries) and test with address
# randomisation off for this process tree (setarch -R), where setarch is allowed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
preset=${1:?usage: $0 PRESET}
jobs=${QUILLNOTE_JOBS:-$(nproc)}
run=()
if [[ $preset == tsan-* ]] && setarch "$(uname -m)" -R true 2>/dev/null; then
  run=(setarch "$(uname -m)" -R)
fi
cmake --preset "$preset" >/dev/null
"${run[@]}" cmake --build --preset "$preset" -j "$jobs"
"${run[@]}" ctest --preset "$preset" -j "$jobs"

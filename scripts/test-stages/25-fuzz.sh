# The validators' fuzz target: libFuzzer build with ASan+UBSan, corpus replay, then one minute of
# fuzzing (QUILLNOTE_FUZZ_SECONDS to change it). The g++ replay runs in the 10-gcc stage's CTest.
set -euo pipefail
scripts/run-fuzz.sh "${QUILLNOTE_FUZZ_SECONDS:-60}" > build/fuzz-run.log 2>&1 || { tail -n 60 build/fuzz-run.log; exit 1; }
grep -E '^(stat::|Done|INFO: -max_total_time)' build/fuzz-run.log | tail -n 8

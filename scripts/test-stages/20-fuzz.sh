# The validators' fuzz target (libFuzzer, ASan+UBSan, clang++): one minute of fuzzing
# (QUILLNOTE_FUZZ_SECONDS to change it), starting with every input of the committed corpus. The
# corpus replay through the real library is a CTest test of every build in 10-build-and-test.
set -euo pipefail
mkdir -p build
scripts/run-fuzz.sh "${QUILLNOTE_FUZZ_SECONDS:-60}" > build/fuzz-run.log 2>&1 || { tail -n 60 build/fuzz-run.log; exit 1; }
grep -E '^(stat::|Done|INFO: -max_total_time)' build/fuzz-run.log | tail -n 8

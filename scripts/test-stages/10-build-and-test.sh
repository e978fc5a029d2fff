# Builds everything with each compiler and sanitizer and runs the whole CTest suite of each build:
# the unit tests, the allocation test (plain builds), the header checks and the .init_array check
# (gcc, clang), both examples, the fuzz corpus replay, the sanitizer control tests (sanitizer
# builds) and the consumer projects; `static` is the same with static libraries (BUILD_SHARED_LIBS
# OFF, as a user may build them). After the g++ suite, the coverage report of the library code.
#   bash scripts/test-stages/10-build-and-test.sh [PRESET...]   (default: the seven below)
# Each preset is its workflow preset (CMakePresets.json: configure, build, test), so
# `cmake --workflow --preset clang` by hand is what the stage runs for clang.
#
# The TSan runtimes of gcc 12 and clang 14 map their shadow memory at fixed addresses and abort
# with "unexpected memory mapping" on kernels that randomise mmap with more bits than they were
# built for. TSan builds therefore build (test discovery runs the binaries) and test with address
# randomisation off for this process tree (setarch -R), where setarch is allowed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
# The workflow's build and test steps take their parallelism from these.
export CMAKE_BUILD_PARALLEL_LEVEL=${QUILLNOTE_JOBS:-$(nproc)}
export CTEST_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(gcc clang static asan-gcc asan-clang tsan-gcc tsan-clang)

for preset in "${presets[@]}"; do
  echo "--- $preset"
  start=$(date +%s)
  run=()
  if [[ $preset == tsan-* ]] && setarch "$(uname -m)" -R true 2>/dev/null; then
    run=(setarch "$(uname -m)" -R)
  fi
  # Coverage counts of an earlier run would be added to this one's, or clash with a rebuilt file's.
  # (Test discovery runs the test programs during the build too, but only to list their tests: the
  # library lines it reaches are the ones every test's own process reaches again.)
  [ "$preset" != gcc ] || find build/gcc -name '*.gcda' -delete 2>/dev/null || true
  "${run[@]}" cmake --workflow --preset "$preset"
  if [ "$preset" = gcc ]; then
    # Lines of the libraries (sources and public headers) the suite never ran; docs/TESTING.md
    # says why each is left. No threshold: the report is there to be read.
    gcovr --root . --object-directory build/gcc \
      --filter 'src/' --filter 'identifier/src/' --filter 'include/' --filter 'identifier/include/' \
      --exclude '.*_test\.cpp$' \
      --txt build/gcc/coverage.txt --print-summary
    cat build/gcc/coverage.txt
  fi
  echo "--- $preset passed in $(($(date +%s) - start))s"
done

# g++ build of everything, the whole CTest suite, and the example run once.
set -euo pipefail
cmake --preset gcc >/dev/null
cmake --build --preset gcc -j "$QUILLNOTE_JOBS"
ctest --preset gcc -j "$QUILLNOTE_JOBS"
build/gcc/examples/quillnote_example >/dev/null

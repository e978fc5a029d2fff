# clang++ build of everything and the whole CTest suite.
set -euo pipefail
cmake --preset clang >/dev/null
cmake --build --preset clang -j "$QUILLNOTE_JOBS"
ctest --preset clang -j "$QUILLNOTE_JOBS"

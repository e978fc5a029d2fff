# The g++ Release build (plus debug info for abidw; -g changes no generated code): the whole
# suite, the .init_array check of both libraries and the ABI comparison
# with the committed baseline in abi/.
set -euo pipefail
cmake --preset release-checks >/dev/null
cmake --build --preset release-checks -j "${QUILLNOTE_JOBS:-$(nproc)}"
ctest --preset release-checks -j "${QUILLNOTE_JOBS:-$(nproc)}"

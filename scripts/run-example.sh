#!/usr/bin/env bash
# Installs what is missing, builds the library and its example in Release, and runs the example.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh build
cmake --preset release -DQUILLNOTE_BUILD_TESTS=OFF -DQUILLNOTE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build --preset release --target quillnote_example >/dev/null
exec build/release/examples/quillnote_example

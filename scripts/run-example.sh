#!/usr/bin/env bash
# Installs what is missing, builds the library and its examples in Release, and runs the
# component walk-through, then the request/reply example.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh build
cmake --preset release -DQUILLNOTE_BUILD_TESTS=OFF -DQUILLNOTE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build --preset release --target quillnote_example quillnote_request_reply >/dev/null
build/release/examples/quillnote_example
echo
exec build/release/examples/quillnote_request_reply

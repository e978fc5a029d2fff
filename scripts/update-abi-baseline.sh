#!/usr/bin/env bash
# Refreshes the committed lists of exported symbols (abi/SONAME.symbols) from the g++ Release
# build (the release-checks preset, which adds only debug info). Run it after an intended change
# of the binary interface and review `git diff abi/` before committing: added lines are new
# interface, removed or changed ones break callers and need a raised major version in
# include/quillnote/version.h (which renames the SONAME and so the list). abi/previous-release
# names the release the libraries are compared with; change it when a release is made.
#   scripts/update-abi-baseline.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh build checks
cmake --preset release-checks >/dev/null
cmake --build --preset release-checks --target quillnote quillnote_identifier >/dev/null
rm -f abi/*.symbols
for library in build/release-checks/libquillnote.so build/release-checks/identifier/libquillnote-identifier.so; do
  real=$(readlink -f "$library")
  soname=$(readelf -dW "$real" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  scripts/abi-dump.sh "$real" >"abi/$soname.symbols"
  echo "abi/$soname.symbols from $real: $(wc -l <"abi/$soname.symbols") symbols"
done

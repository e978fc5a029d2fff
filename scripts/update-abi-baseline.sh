#!/usr/bin/env bash
# Refreshes the committed ABI baseline (abi/*.abi) from the g++ Release build (the release-checks
# preset, which adds only debug info). Run it after an intended change of the binary interface;
# an incompatible change (a removed or changed function, a new virtual function, a changed class
# layout) must also raise the major version in include/quillnote/version.h, which renames the
# SONAME and so the baseline file. Review `git diff abi/` before committing.
#   scripts/update-abi-baseline.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh build checks
cmake --preset release-checks >/dev/null
cmake --build --preset release-checks --target quillnote quillnote_identifier >/dev/null
mkdir -p abi
rm -f abi/*.abi
for library in build/release-checks/libquillnote.so build/release-checks/identifier/libquillnote-identifier.so; do
  real=$(readlink -f "$library")
  soname=$(readelf -dW "$real" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  scripts/abi-dump.sh "$real" "abi/$soname.abi"
  echo "abi/$soname.abi from $real"
done

#!/usr/bin/env bash
# Writes the ABI of one shared library as abidw XML, limited to the types of the public headers
# and without paths or line numbers, so that only a change to the binary interface changes it.
# Needs a build with debug info (the release-checks preset: g++ Release plus -g).
#   scripts/abi-dump.sh LIBRARY OUTPUT.abi
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -eq 2 ] || { echo "usage: $0 LIBRARY OUTPUT.abi" >&2; exit 2; }
abidw --no-corpus-path --no-comp-dir-path --no-show-locs --drop-private-types \
  --headers-dir "$root/include" --headers-dir "$root/identifier/include" \
  --out-file "$2" "$1"

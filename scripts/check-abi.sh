#!/usr/bin/env bash
# Compares the binary interface of built libraries with the committed baseline: each library is
# dumped with abidw, the same way scripts/update-abi-baseline.sh made the baseline, and the two
# XML files are compared with abidiff. Any non-zero abidiff result fails: an incompatible change
# and a compatible one (an added function, say) alike, since either must come with a refreshed
# baseline, and an incompatible one with a SONAME bump.
#   scripts/check-abi.sh BASELINE_DIR LIBRARY...
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# -ge 2 ] || { echo "usage: $0 BASELINE_DIR LIBRARY..." >&2; exit 2; }
baseline_dir=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
for library in "$@"; do
  soname=$(readelf -dW "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  baseline="$baseline_dir/$soname.abi"
  if [ ! -f "$baseline" ]; then
    echo "$library: no baseline $baseline (SONAME $soname); see scripts/update-abi-baseline.sh" >&2
    status=1
    continue
  fi
  "$here/abi-dump.sh" "$library" "$scratch/$soname.abi"
  if abidiff "$baseline" "$scratch/$soname.abi" >"$scratch/report" 2>&1; then
    echo "$library: ABI matches $baseline"
  else
    result=$?
    echo "$library: abidiff exited $result (bits: 1 error, 2 usage, 4 change, 8 incompatible)" >&2
    cat "$scratch/report" >&2
    status=1
  fi
done
exit $status

#!/usr/bin/env bash
# Checks the binary interface of the built libraries (the release-checks build), one question
# each way:
# 1. Which symbols are exported: exactly those of the Debian symbols files debian/*.symbols
#    (scripts/check-symbols.sh, dpkg-gensymbols -c4).
# 2. Whether layouts and types still fit callers of every release whose abidw files are kept
#    (abi/VERSION/SONAME.abi.xz, abidw XML kept compressed; the newest is abi/previous-release's):
#    abidiff against each, decompressed, so the check needs no history of the release and runs in
#    a shallow clone. Added functions and variables
#    pass; anything else fails (a removed or changed function, a changed class layout or vtable).
#    Boost's own types are suppressed (abi/boost.suppr). A library whose SONAME the release does
#    not have had its major version raised on purpose, and the release no longer binds it.
#   scripts/check-abi.sh LIBRARY...
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 LIBRARY..." >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
"$root/scripts/check-symbols.sh" "$@" || status=1

versions=$(cd "$root/abi" && ls -d [0-9]*.[0-9]*.[0-9]* | sort -V)
latest=$(sed -n 's/^version=//p' "$root/abi/previous-release")
[[ " $(echo $versions) " == *" $latest "* ]] || versions="$versions $latest"  # reported below
for version in $versions; do
for library in "$@"; do
  name=$(readelf -dW "$(readlink -f "$library")" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  kept=$root/abi/$version/$name.abi.xz
  if [ ! -f "$kept" ]; then
    if [ -n "$(ls "$root/abi/$version"/*.abi.xz 2>/dev/null)" ]; then
      echo "$library: release $version has no $name; the major version was raised, nothing to compare"
      continue
    fi
    echo "$library: no abi/$version/ for the release in abi/previous-release; run" \
      "scripts/abi-release-baseline.sh and commit what it writes" >&2
    status=1
    continue
  fi
  old=$scratch/$version-$name.abi
  xz -dc "$kept" >"$old"
  result=0
  abidiff --suppressions "$root/abi/boost.suppr" --drop-private-types \
    --headers-dir2 "$root/include" --headers-dir2 "$root/identifier/include" \
    "$old" "$(readlink -f "$library")" >"$scratch/report" 2>&1 || result=$?
  # abidiff's exit status is a bit set: 1 error, 2 usage, 4 change, 8 incompatible change.
  if [ "$result" -eq 0 ]; then
    echo "$library: binary interface unchanged since release $version"
  elif [ "$result" -eq 4 ] && ! grep -q -E '[1-9][0-9]* (Removed|Changed)' "$scratch/report"; then
    echo "$library: compatible with release $version (additions only):"
    cat "$scratch/report"
  else
    # A change abidiff does not call incompatible can still break a caller (a member put in a
    # class's tail padding, which a derived class of the caller's may use), so only additions
    # pass.
    echo "$library: abidiff against release $version exited $result (1 error, 2 usage, 4 change," \
      "8 incompatible change):" >&2
    cat "$scratch/report" >&2
    status=1
  fi
done
done
exit $status

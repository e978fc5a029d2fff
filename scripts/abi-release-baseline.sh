#!/usr/bin/env bash
# Writes the binary interface of the previous release (abi/previous-release: its version and
# commit) as abidw XML, one xz-compressed file per library: abi/VERSION/SONAME.abi.xz (CONTRIBUTING.md
# says why they are kept so). scripts/check-abi.sh compares the built libraries with these files, so the check needs neither the release's
# history nor a build of it (a shallow clone has neither). This script needs both: it extracts
# the release's commit (git archive) and builds it with that commit's own release-checks preset
# (g++ Release with debug info, as the check's build is). Run it when abi/previous-release
# changes, and commit the files it writes.
#   scripts/abi-release-baseline.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
version=$(sed -n 's/^version=//p' "$root/abi/previous-release")
commit=$(sed -n 's/^commit=//p' "$root/abi/previous-release")
git -C "$root" cat-file -e "$commit^{commit}" 2>/dev/null ||
  { echo "abi-release-baseline: commit $commit of release $version is not in this clone" >&2; exit 1; }
work=$root/build/abi-release-$version
rm -rf "$work"
mkdir -p "$work/source"
git -C "$root" archive "$commit" | tar -x -C "$work/source"
(cd "$work/source" && cmake --preset release-checks -DQUILLNOTE_BUILD_TESTS=OFF) >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/source/build/release-checks" -j "${QUILLNOTE_JOBS:-$(nproc)}" \
  --target quillnote quillnote_identifier >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
rm -rf "$root/abi/$version"
mkdir -p "$root/abi/$version"
for library in "$work"/source/build/release-checks/libquillnote.so \
  "$work"/source/build/release-checks/identifier/libquillnote-identifier.so; do
  real=$(readlink -f "$library")
  soname=$(readelf -dW "$real" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  # No paths of this machine in the file, so that it is the same wherever it is made.
  abidw --headers-dir "$work/source/include" --headers-dir "$work/source/identifier/include" \
    --drop-private-types --no-corpus-path --no-comp-dir-path --short-locs \
    --out-file "$work/$soname.abi" "$real"
  # One thread, so that the same XML always compresses to the same bytes.
  xz -T1 -9 -c "$work/$soname.abi" >"$root/abi/$version/$soname.abi.xz"
  echo "abi/$version/$soname.abi.xz: release $version's $soname"
done

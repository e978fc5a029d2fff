#!/usr/bin/env bash
# Checks the binary interface of the built libraries in two ways.
# 1. The exported symbols (scripts/abi-dump.sh) must equal the committed list abi/SONAME.symbols:
#    any difference fails, an addition too, since it must come with a refreshed list
#    (scripts/update-abi-baseline.sh) that review then sees.
# 2. abidiff against the previous release (abi/previous-release), built here from its git commit
#    with its own release-checks preset (as this build is): added functions and variables pass; anything else fails (a
#    removed or changed function, a changed class layout or vtable). Boost's own types are suppressed
#    (abi/boost.suppr). A library whose SONAME differs from the release's had its major version
#    raised on purpose, and the release's interface no longer binds it.
# The release is built once per build directory and kept in PREVIOUS_DIR. The libraries given
# are those of the release-checks build.
#   scripts/check-abi.sh PREVIOUS_DIR LIBRARY...
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 PREVIOUS_DIR LIBRARY..." >&2; exit 2; }
previous_dir=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
soname() { readelf -dW "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p'; }

status=0
for library in "$@"; do
  name=$(soname "$library")
  list="$root/abi/$name.symbols"
  if [ ! -f "$list" ]; then
    echo "$library: no symbol list $list (SONAME $name); run scripts/update-abi-baseline.sh" >&2
    status=1
  elif "$root/scripts/abi-dump.sh" "$library" | diff -u "$list" - >"$scratch/diff"; then
    echo "$library: exported symbols match abi/$name.symbols"
  else
    echo "$library: exported symbols differ from abi/$name.symbols (+ built, - committed);" \
      "if intended, run scripts/update-abi-baseline.sh" >&2
    cat "$scratch/diff" >&2
    status=1
  fi
done

version=$(sed -n 's/^version=//p' "$root/abi/previous-release")
commit=$(sed -n 's/^commit=//p' "$root/abi/previous-release")
if ! git -C "$root" cat-file -e "$commit^{commit}" 2>/dev/null; then
  echo "previous release $version: commit $commit is not in this clone's history" >&2
  exit 1
fi
if [ ! -f "$previous_dir/$commit.built" ]; then
  rm -rf "$previous_dir"
  mkdir -p "$previous_dir/source"
  git -C "$root" archive "$commit" | tar -x -C "$previous_dir/source"
  (cd "$previous_dir/source" &&
    cmake --preset release-checks -DQUILLNOTE_BUILD_TESTS=OFF) >"$previous_dir/configure.log" 2>&1 ||
    { cat "$previous_dir/configure.log" >&2; exit 1; }
  cmake --build "$previous_dir/source/build/release-checks" -j "${QUILLNOTE_JOBS:-2}" \
    --target quillnote quillnote_identifier >"$previous_dir/build.log" 2>&1 ||
    { cat "$previous_dir/build.log" >&2; exit 1; }
  touch "$previous_dir/$commit.built"
fi

old_headers=(--headers-dir1 "$previous_dir/source/include"
             --headers-dir1 "$previous_dir/source/identifier/include")
new_headers=(--headers-dir2 "$root/include" --headers-dir2 "$root/identifier/include")
for library in "$@"; do
  name=$(soname "$library")
  old=$(find "$previous_dir/source/build/release-checks" -name "$name" | head -1)
  if [ -z "$old" ]; then
    echo "$library: release $version has no $name; the major version was raised, nothing to compare"
    continue
  fi
  result=0
  abidiff --suppressions "$root/abi/boost.suppr" --drop-private-types \
    "${old_headers[@]}" "${new_headers[@]}" "$(readlink -f "$old")" "$(readlink -f "$library")" \
    >"$scratch/report" 2>&1 || result=$?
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
exit $status

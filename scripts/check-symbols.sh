#!/usr/bin/env bash
# Checks the symbols the given shared libraries export against their Debian symbols files
# (abi/SONAME.symbols) with dpkg-gensymbols -c4: a symbol missing, a symbol added or a library
# without a file fails, so that every change of the exported interface reaches review as a
# change of abi/ (scripts/update-abi-baseline.sh writes it). Writes the symbols file of the
# runtime package, with the patterns resolved, to OUT.
#   scripts/check-symbols.sh OUT LIBRARY...
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 OUT LIBRARY..." >&2; exit 2; }
out=$(realpath -m "$1")
shift
version=$(sed -n 's/^#define QUILLNOTE_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  "$root/include/quillnote/version.h" | paste -sd.)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
libraries=()
for library in "$@"; do
  real=$(readlink -f "$library")
  soname=$(readelf -dW "$real" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ -f "$root/abi/$soname.symbols" ] ||
    { echo "$library: no symbols file abi/$soname.symbols; run scripts/update-abi-baseline.sh" >&2; exit 1; }
  cat "$root/abi/$soname.symbols" >>"$scratch/symbols"
  libraries+=("-e$real")
done
package=$(head -1 "$scratch/symbols" | cut -d' ' -f2)
# dpkg-gensymbols reads debian/control from the folder it runs in.
mkdir -p "$scratch/debian"
printf 'Source: quillnote\n\nPackage: %s\nArchitecture: any\n' "$package" >"$scratch/debian/control"
if (cd "$scratch" && dpkg-gensymbols -q -c4 "-v$version" "-p$package" "${libraries[@]}" \
  "-I$scratch/symbols" "-O$scratch/resolved") >"$scratch/log" 2>&1; then
  mv "$scratch/resolved" "$out"
  echo "symbols: $* export exactly what abi/ lists"
else
  cat "$scratch/log" >&2
  echo "symbols: the exported symbols differ from abi/ (+ built, - listed); if intended, run" \
    "scripts/update-abi-baseline.sh and review git diff abi/" >&2
  exit 1
fi

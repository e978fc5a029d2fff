#!/usr/bin/env bash
# Checks the symbols the given shared libraries export against their Debian symbols files
# (debian/PACKAGE.symbols, PACKAGE being the SONAME's package name: libquillnote.so.1 is
# libquillnote1) with dpkg-gensymbols -c4: a symbol missing, a symbol added or a library without
# a file fails, so that every change of the exported interface reaches review as a change of
# debian/*.symbols (scripts/update-abi-baseline.sh writes them). The package build checks the
# same (dh_makeshlibs -- -c4); this one runs on any build, without building packages.
# --arch ARCH reads the files as for that Debian architecture (their arch-bits tags), for
# libraries built for it: scripts/check-symbols-i386.sh builds them with g++ -m32.
#   scripts/check-symbols.sh [--arch ARCH] LIBRARY...
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
arch=()
if [ "${1:-}" = --arch ]; then arch=("-a$2"); shift 2; fi
[ $# -ge 1 ] || { echo "usage: $0 [--arch ARCH] LIBRARY..." >&2; exit 2; }
version=$(sed -n 's/^#define QUILLNOTE_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  "$root/include/quillnote/version.h" | paste -sd.)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for library in "$@"; do
  real=$(readlink -f "$library")
  soname=$(readelf -dW "$real" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  package=${soname/.so./}
  file=$root/debian/$package.symbols
  [ -f "$file" ] ||
    { echo "$library: no symbols file debian/$package.symbols; run scripts/update-abi-baseline.sh" >&2; exit 1; }
  # dpkg-gensymbols reads debian/control from the folder it runs in.
  mkdir -p "$scratch/$package/debian"
  printf 'Source: quillnote\n\nPackage: %s\nArchitecture: any\n' "$package" >"$scratch/$package/debian/control"
  if (cd "$scratch/$package" && dpkg-gensymbols -c4 "${arch[@]}" "-v$version" "-p$package" "-e$real" "-I$file" \
    "-O$scratch/$package/resolved") >"$scratch/log" 2>&1; then
    echo "symbols: $library exports exactly what debian/$package.symbols lists"
  else
    cat "$scratch/log" >&2
    echo "symbols: $library's exported symbols differ from debian/$package.symbols (+ built," \
      "- listed); if intended, run scripts/update-abi-baseline.sh and review git diff debian/" >&2
    status=1
  fi
done
exit $status

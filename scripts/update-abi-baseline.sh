#!/usr/bin/env bash
# Refreshes the Debian symbols files debian/PACKAGE.symbols, the reviewed list of what each
# library exports, from the g++ Release build (the release-checks preset, which adds only debug
# info). Each symbol keeps the version its line already has; a new one gets the version in
# include/quillnote/version.h, the release that introduces it, so that a program built against
# the packages depends on the oldest release that has every symbol it uses. Symbols that Boost's
# templates instantiate in the library are Boost's interface, marked optional. Run it after an
# intended change of the interface and review `git diff debian/`: added lines are new interface;
# removed or changed ones break callers and need a raised major version (which renames the
# SONAME, and so the package and the file). scripts/check-abi.sh and the package build check the
# files (dpkg-gensymbols -c4); each library's package ships its file.
#   scripts/update-abi-baseline.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset release-checks >/dev/null
cmake --build --preset release-checks --target quillnote quillnote_identifier \
  quillnote_cloudevents >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release-checks/CMakeCache.txt)
for library in build/release-checks/libquillnote.so build/release-checks/identifier/libquillnote-identifier.so \
  build/release-checks/cloudevents/libquillnote-cloudevents.so; do
  real=$(readlink -f "$library")
  soname=$(readelf -dW "$real" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  package=${soname/.so./}
  file=debian/$package.symbols
  old=$(sed -n 's/^ (c++[^)]*)"\(.*\)@Base" \(.*\)$/\1\t\2/p' "$file" 2>/dev/null || true)
  {
    echo "$soname $package #MINVER#"
    echo "* Build-Depends-Package: libquillnote-dev"
    nm --dynamic --defined-only "$real" | awk '{print $3}' | c++filt | LC_ALL=C sort -u |
      while IFS= read -r name; do
        since=$(awk -F'\t' -v name="$name" '$1 == name {print $2; exit}' <<<"$old")
        tags=c++
        [[ ! $name =~ ^((typeinfo\ (name\ )?|vtable\ |VTT\ )for\ )?boost:: ]] || tags="c++|optional"
        printf ' (%s)"%s@Base" %s\n' "$tags" "$name" "${since:-$version}"
      done
  } >"$file.new"
  mv "$file.new" "$file"
  echo "$file from $real: $(($(wc -l <"$file") - 2)) symbols"
done

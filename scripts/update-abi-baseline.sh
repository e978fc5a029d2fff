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
#
# A name with `long` in it mangles differently where long is 32 bits (i386, armhf): the
# interface's long and unsigned long are std::int64_t, std::intmax_t and std::size_t, which are
# long long and unsigned int there. Such a symbol gets a line for each width (arch-bits=64, the
# name as built; arch-bits=32, the name with those types), so that the files hold on every
# architecture the packages build for. scripts/check-symbols-i386.sh checks the 32-bit lines
# against a g++ -m32 build.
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
  # What the file says now: each name as this build's width spells it, and its version.
  old=$(grep -v 'arch-bits=32' "$file" 2>/dev/null | sed -n 's/^ ([^)]*)"\(.*\)@Base" \(.*\)$/\1\t\2/p' || true)
  {
    echo "$soname $package #MINVER#"
    echo "* Build-Depends-Package: libquillnote-dev"
    nm --dynamic --defined-only "$real" | awk '{print $3}' | c++filt | LC_ALL=C sort -u |
      while IFS= read -r name; do
        since=$(awk -F'\t' -v name="$name" '$1 == name {print $2; exit}' <<<"$old")
        tags=c++
        [[ ! $name =~ ^((typeinfo\ (name\ )?|vtable\ |VTT\ )for\ )?boost:: ]] || tags="c++|optional"
        if grep -qw long <<<"$name"; then
          printf ' (arch-bits=64|%s)"%s@Base" %s\n' "$tags" "$name" "${since:-$version}"
          narrow=$(sed -e 's/\bunsigned long\b/unsigned int/g' -e 's/\blong\b/long long/g' \
            -e 's/\b\([0-9][0-9]*\)l\b/\1ll/g' <<<"$name")
          printf ' (arch-bits=32|%s)"%s@Base" %s\n' "$tags" "$narrow" "${since:-$version}"
        else
          printf ' (%s)"%s@Base" %s\n' "$tags" "$name" "${since:-$version}"
        fi
      done
  } >"$file.new"
  mv "$file.new" "$file"
  echo "$file from $real: $(($(wc -l <"$file") - 2)) symbols"
done

#!/usr/bin/env bash
# Fails when a shared library would run code of its own when it is loaded: any .init_array entry
# other than the toolchain's frame_dummy (from crtbeginS.o), a .preinit_array or a .ctors
# section. A namespace-scope object with a constructor or destructor, a registration or an
# __attribute__((constructor)) function each add an entry.
#   scripts/check-init-array.sh LIBRARY...
# LIBRARY is the file as built (not stripped): the entries are named from its .symtab. Stripping
# removes names, never an initialiser, so the built file answers for the shipped one.
#
# The entries are read from the dynamic relocations that fill .init_array (its bytes on disk are
# zero in a position-independent library).
#
# clang's -Wglobal-constructors and -Wexit-time-destructors (on for the libraries' sources in
# clang builds, cmake/QuillnoteWarnings.cmake) name the file and line of most such objects at
# compile time; this check of the linked file also catches what they cannot see: the g++ build
# that is shipped (g++ has no such warning, and may initialise dynamically what clang folds),
# __attribute__((constructor)) functions (clang 14 does not warn about them), initialisers that
# come from a system header (clang silences warnings there; <iostream>'s std::ios_base::Init
# object is one) and whatever an object file or static library linked into the library brings.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 LIBRARY..." >&2; exit 2; }

status=0
for library in "$@"; do
  [ -f "$library" ] || { echo "$library: no such file" >&2; status=1; continue; }
  sections=$(readelf -SW "$library")
  for forbidden in .preinit_array .ctors; do
    if grep -qE "[[:space:]]\\${forbidden}[[:space:]]" <<<"$sections"; then
      echo "$library: has a $forbidden section" >&2
      status=1
    fi
  done
  read -r start size < <(awk '$0 ~ /[[:space:]]\.init_array[[:space:]]/ {
      for (i = 1; i <= NF; i++) if ($i == ".init_array") { print $(i + 2), $(i + 4); exit } }' \
    <<<"$sections") || true
  if [ -z "${start:-}" ]; then
    echo "$library: no .init_array"
    continue
  fi
  start=$((16#$start))
  size=$((16#$size))
  slots=$((size / 8))

  # Targets of the relocations that land in .init_array: the addend of a RELATIVE relocation, or
  # the symbol of a symbolic one (which is then reported by name).
  targets=()
  while read -r offset _ type rest; do
    [[ $offset =~ ^[0-9a-f]+$ ]] || continue
    offset=$((16#$offset))
    ((offset >= start && offset < start + size)) || continue
    if [[ $type == *_RELATIVE ]]; then
      targets+=("$(printf '%x' $((16#${rest##* })))")
    else
      targets+=("symbol:${rest}")
    fi
  done < <(readelf -rW "$library")
  if [ ${#targets[@]} -ne "$slots" ]; then
    echo "$library: .init_array has $slots entries but ${#targets[@]} relocations" >&2
    status=1
  fi

  if ! grep -qE "[[:space:]]\.symtab[[:space:]]" <<<"$sections"; then
    echo "$library: stripped (no .symtab); check the library as built" >&2
    status=1
    continue
  fi
  for target in "${targets[@]}"; do
    if [[ $target == symbol:* ]]; then
      echo "$library: .init_array entry ${target#symbol:}: not the toolchain's frame_dummy" >&2
      status=1
      continue
    fi
    names=$(readelf -sW "$library" | awk -v want="$target" '
      /^Symbol table / { symtab = ($0 ~ /\.symtab/) }
      symtab && $4 == "FUNC" { v = $2; sub(/^0+/, "", v); if (v == want) print $8 }' | sort -u)
    if [ "$names" = frame_dummy ]; then
      echo "$library: .init_array entry 0x$target frame_dummy (toolchain)"
    else
      echo "$library: .init_array entry 0x$target ${names:-unnamed}: not the toolchain's" \
        "frame_dummy" >&2
      status=1
    fi
  done
done
exit $status

#!/usr/bin/env bash
# Fails when a shared library would run code of its own when it is loaded: any .init_array entry
# other than the toolchain's frame_dummy (from crtbeginS.o), a .preinit_array or a .ctors
# section. A namespace-scope object with a constructor or destructor, a registration or an
# __attribute__((constructor)) function each add an entry.
#   scripts/check-init-array.sh [--also-stripped] LIBRARY...
# --also-stripped checks a stripped copy of each library as well (made with objcopy), so the
# stripped-file path is exercised on the real libraries.
#
# The entries are read from the dynamic relocations that fill .init_array (its bytes on disk are
# zero in a position-independent library), so the check works on stripped files too. Each target
# is named from .symtab when the file has one. A stripped file has no names; there an entry counts
# as frame_dummy only if it is the sole entry and its code is frame_dummy's: an optional endbr64
# and a jump back to register_tm_clones, just before it.
set -euo pipefail
also_stripped=no
if [ "${1:-}" = --also-stripped ]; then
  also_stripped=yes
  shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [--also-stripped] LIBRARY..." >&2; exit 2; }
libraries=("$@")
if [ "$also_stripped" = yes ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  for library in "$@"; do
    copy="$scratch/$(basename "$library").stripped"
    objcopy --strip-all "$library" "$copy"
    libraries+=("$copy")
  done
fi

status=0
for library in "${libraries[@]}"; do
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

  has_symtab=no
  grep -qE "[[:space:]]\.symtab[[:space:]]" <<<"$sections" && has_symtab=yes
  for target in "${targets[@]}"; do
    if [[ $target == symbol:* ]]; then
      echo "$library: .init_array entry ${target#symbol:}: not the toolchain's frame_dummy" >&2
      status=1
      continue
    fi
    if [ "$has_symtab" = yes ]; then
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
    else
      code=$(objdump -d --no-show-raw-insn --start-address="0x$target" \
        --stop-address="$(printf '0x%x' $((16#$target + 16)))" "$library" |
        awk '/^ +[0-9a-f]+:/ { $1 = ""; sub(/^ +/, ""); print }' | grep -v '^endbr64' | head -1)
      jump=$(awk '$1 == "jmp" { print $2 }' <<<"$code")
      if [ ${#targets[@]} -eq 1 ] && [[ $jump =~ ^[0-9a-f]+$ ]] && ((16#$jump < 16#$target)); then
        echo "$library: .init_array entry 0x$target (stripped) frame_dummy by its code: $code"
      else
        echo "$library: .init_array entry 0x$target (stripped): not frame_dummy's code" \
          "('$code') or not the only entry" >&2
        status=1
      fi
    fi
  done
done
exit $status

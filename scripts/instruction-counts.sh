#!/usr/bin/env bash
# Instruction counts per operation under callgrind (valgrind), each on today's build, on every
# before side the bench build has (the releases built from their own trees, or today's renamed
# copy in a clone without them) and on its floor (the same definitions the benchmarks use): figures
# that stay put on a noisy machine. Every side is called through its driver in one loop, so each
# pays the same call. Builds the bench preset first.
#   scripts/instruction-counts.sh [n]    (n operations each, default 20000)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/build-benchmarks.sh
binary=build/bench/benchmarks/quillnote_instruction_counts
n=${1:-20000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mapfile -t sides < <("$binary" --sides)
sides+=(floor)
header="| operation |" rule="|---|"
for side in "${sides[@]}"; do header+=" $side |" rule+="---:|"; done
echo "$header"
echo "$rule"
for operation in Identifier Build 'Shared build' Clone Reply 'Print message' 'Validate record' \
  'Validate 20 bytes' 'Validate 255 bytes' Receive; do
  row="| $operation |"
  for side in "${sides[@]}"; do
    file="$out/${side}-${operation// /-}"
    if valgrind --tool=callgrind --callgrind-out-file="$file" --collect-atstart=no \
      --toggle-collect=countLoop "$binary" "$side" "$operation" "$n" >/dev/null 2>&1; then
      total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$file")
      row+=" $((total / n)) |"
    else
      row+="  |"  # this side has no such operation
    fi
  done
  echo "$row"
done

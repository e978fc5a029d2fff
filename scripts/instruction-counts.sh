#!/usr/bin/env bash
# Instruction counts per operation under callgrind (valgrind), for identifier generation, the
# builds, clone, reply, printing and validation, each beside its floor (the same definitions the
# benchmarks use) and, where 1.1 did it otherwise, beside 1.1's way: figures that stay put on a
# noisy machine. Builds the bench preset first.
#   scripts/instruction-counts.sh [n]    (n operations each, default 20000)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/build-benchmarks.sh
binary=build/bench/benchmarks/quillnote_instruction_counts
n=${1:-20000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "| operation | instructions per operation |"
echo "|---|---:|"
for case in identifier:countIdentifier identifier-floor:countIdentifierFloor \
  build-in-place:countBuildInPlace build:countBuild build-floor:countBuildFloor \
  shared-build:countSharedBuild shared-build-by-value:countSharedBuildByValue \
  shared-build-floor:countSharedBuildFloor clone:countClone clone-floor:countCloneFloor \
  reply:countReply reply-by-hand:countReplyByHand reply-floor:countReplyFloor \
  print:countPrint print-previous:countPrintPrevious print-floor:countPrintFloor \
  validate20:countValidate validate255:countValidate; do
  what=${case%%:*}
  function=${case#*:}
  valgrind --tool=callgrind --callgrind-out-file="$out/$what" --collect-atstart=no \
    --toggle-collect="$function" "$binary" "$what" "$n" >/dev/null 2>&1
  total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out/$what")
  echo "| $what | $(( total / n )) |"
done

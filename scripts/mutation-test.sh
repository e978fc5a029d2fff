#!/usr/bin/env bash
# Plants each fault of tests/mutation/mutants.txt in turn and checks that the unit tests catch it.
# A line is `path @@ text to find @@ replacement`, or with a fourth field
# `@@ equivalent: reason` for a change that cannot alter behaviour (such a mutant is only checked
# to apply, not run); a line ending in ` @@` deletes the text. The text must occur exactly once
# in its file. For each mutant the file is changed, the mutation preset (g++, unit tests only) is
# rebuilt incrementally, CTest runs the unit tests (not the consumer label) stopping at the
# first failure, and the file is restored. A mutant the compiler rejects counts as killed, with
# the first error shown so that a mistyped mutant is seen; a line that does not apply is an
# error in the list. Exits non-zero if any non-equivalent mutant survives or the list has an
# error. The tracked sources change while it runs: leave the tree alone until it ends.
#   scripts/mutation-test.sh [mutants-file]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
list=${1:-tests/mutation/mutants.txt}
jobs=${QUILLNOTE_JOBS:-$(nproc)}
build=build/mutation
scratch=$(mktemp -d)
restore=""
# On any exit, put back the file being mutated (its content, with a fresh time stamp, so that
# the next build compiles it again).
cleanup() {
  if [ -n "$restore" ]; then cp "$scratch/original" "$restore"; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

run_tests() {
  ctest --test-dir "$build" -LE consumer --stop-on-failure -j "$jobs" --timeout 60 \
    >"$scratch/ctest.log" 2>&1
}

cmake --preset mutation >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
if ! run_tests; then
  cat "$scratch/ctest.log"
  echo "mutation: the unmutated suite fails; nothing to compare against" >&2
  exit 1
fi

killed=0 survived=0 equivalent=0 errors=0 number=0
start=$(date +%s)
while IFS= read -r line <&3 || [ -n "$line" ]; do
  number=$((number + 1))
  [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
  [[ $line == *" @@" ]] && line+=" "  # an empty replacement
  fields=()
  rest=$line
  while [[ $rest == *" @@ "* ]]; do
    fields+=("${rest%%" @@ "*}")
    rest=${rest#*" @@ "}
  done
  fields+=("$rest")
  path=${fields[0]} find=${fields[1]-} replace=${fields[2]-} note=${fields[3]-}
  label="$list:$number $path: '$find' -> '$replace'"
  problem=""
  if [[ $line == *$'\t'* ]]; then
    problem="a tab in the line"
  elif [ ${#fields[@]} -lt 3 ] || [ ${#fields[@]} -gt 4 ]; then
    problem="${#fields[@]} fields, not 3 or 4"
  elif [ ${#fields[@]} -eq 4 ] && [[ $note != equivalent:* ]]; then
    problem="a fourth field that does not start with 'equivalent:'"
  elif [ -z "$find" ]; then
    problem="no text to find"
  elif [ ! -f "$path" ]; then
    problem="no file $path"
  else
    # The whole file, trailing newlines included (command substitution would drop them).
    IFS= read -r -d '' text <"$path" || true
    found=0
    rest=$text
    while [[ $rest == *"$find"* ]]; do
      found=$((found + 1))
      rest=${rest#*"$find"}
    done
    [ "$found" -eq 1 ] || problem="the text occurs $found times in $path, not once"
  fi
  if [ -n "$problem" ]; then
    echo "ERROR     $label: $problem"
    errors=$((errors + 1))
    continue
  fi
  if [ -n "$note" ]; then
    echo "EQUIVALENT $label ($note)"
    equivalent=$((equivalent + 1))
    continue
  fi

  cp "$path" "$scratch/original"
  restore=$path
  printf '%s' "${text/"$find"/"$replace"}" >"$path"
  t0=$(date +%s)
  if ! cmake --build "$build" -j "$jobs" >"$scratch/build.log" 2>&1; then
    first=$(grep -m1 -E 'error:|undefined reference' "$scratch/build.log" || true)
    echo "killed    $label by the build ($(($(date +%s) - t0))s): ${first:0:160}"
    killed=$((killed + 1))
  elif run_tests; then
    echo "SURVIVED  $label ($(($(date +%s) - t0))s)"
    survived=$((survived + 1))
  else
    failed=$(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*\(Failed\|Timeout\|Exception\).*/\1/p' \
      "$scratch/ctest.log" | head -1)
    echo "killed    $label by ${failed:-the suite} ($(($(date +%s) - t0))s)"
    killed=$((killed + 1))
  fi
  cp "$scratch/original" "$path"
  restore=""
done 3<"$list"
# Leave the build as the sources are, so that it can be used again without a surprise.
cmake --build "$build" -j "$jobs" >/dev/null
echo "mutation: $killed killed, $survived survived, $equivalent equivalent (not run)," \
  "$errors errors in the list, in $(($(date +%s) - start))s"
[ "$survived" -eq 0 ] && [ "$errors" -eq 0 ]

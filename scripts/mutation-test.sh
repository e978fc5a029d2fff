#!/usr/bin/env bash
# Plants each fault of tests/mutation/mutants.txt and checks that the unit tests of its unit catch
# it. A line is `path @@ text to find @@ replacement`, or with a fourth field
# `@@ equivalent: reason` for a change that cannot alter behaviour (such a mutant is only checked
# to apply, not run); a line ending in ` @@` deletes the text. The text must occur exactly once
# in its file. tests/mutation/units.txt maps the path to the CTest labels whose tests must kill
# the mutant.
#
# The tree itself is never changed: each worker copies it (without build/ and .git) into
# build/mutation/worker-N/src and builds the mutation preset there (clang++ -O0, unit tests only:
# a mutant of a public header rebuilds every test file, and clang++ builds one in about half the
# time g++ takes).
# Workers take the mutants in chunks of one file's consecutive lines; for each mutant the worker
# changes its copy, rebuilds incrementally, runs `ctest -L <unit>` stopping at the first failure
# and restores the file. The unit's tests run in two rounds: first those that took less than
# QUILLNOTE_MUTATION_SLOW seconds (default 0.25) in the worker's run of the unmutated tree, then,
# only if none of them failed, the slow ones (exhaustive loops, thousands of forks). Every test of
# the unit still runs against every mutant that the fast ones let through; most mutants are
# killed in the first round, before a slow test starts. A mutant the compiler rejects counts as
# killed, with the first error shown so that a mistyped mutant is seen; a line that does not
# apply is an error in the list.
# Exits non-zero if any non-equivalent mutant survives or the list has an error.
#   scripts/mutation-test.sh [mutants-file]
# QUILLNOTE_JOBS: cores to use (default: all); QUILLNOTE_MUTATION_WORKERS: build trees (default:
# one per four cores).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
list=${1:-tests/mutation/mutants.txt}
units=tests/mutation/units.txt
jobs=${QUILLNOTE_JOBS:-$(nproc)}
workers=${QUILLNOTE_MUTATION_WORKERS:-$(((jobs + 2) / 4))}
[ "$workers" -ge 1 ] || workers=1
per_worker=$((jobs / workers))
[ "$per_worker" -ge 1 ] || per_worker=1
chunk_size=8
slow_seconds=${QUILLNOTE_MUTATION_SLOW:-0.25}
work=$root/build/mutation
mkdir -p "$work"
rm -rf "$work/queue" "$work/results"
mkdir -p "$work/queue" "$work/results"

# The labels of the longest prefix of units.txt that starts the path; empty when none does.
unit_of() {
  local path=$1 prefix labels best="" best_labels=""
  while read -r prefix labels; do
    [[ -z $prefix || $prefix == \#* ]] && continue
    if [[ $path == "$prefix"* ]] && [ ${#prefix} -gt ${#best} ]; then
      best=$prefix best_labels=$labels
    fi
  done <"$units"
  echo "$best_labels"
}

# Check every line; queue the runnable mutants in chunks: consecutive lines of one file, so that a
# worker rebuilds a file's dependants once per mutant and not once more for the restore.
killed=0 survived=0 equivalent=0 errors=0 number=0 chunks=0 in_chunk=0 chunk_path=""
report=$work/results/list.log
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
  problem="" labels=""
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
    labels=$(unit_of "$path")
    if [ "$found" -ne 1 ]; then
      problem="the text occurs $found times in $path, not once"
    elif [ -z "$labels" ]; then
      problem="no unit in $units for $path"
    fi
  fi
  if [ -n "$problem" ]; then
    echo "ERROR     $label: $problem" | tee -a "$report"
    continue
  fi
  if [ -n "$note" ]; then
    echo "EQUIVALENT $label ($note)" | tee -a "$report"
    continue
  fi
  if [ "$path" != "$chunk_path" ] || [ "$in_chunk" -ge "$chunk_size" ]; then
    chunks=$((chunks + 1)) in_chunk=0 chunk_path=$path
  fi
  in_chunk=$((in_chunk + 1))
  # Headers first: their mutants rebuild the most, so they should not be the last ones left.
  case $path in *.h) order=0 ;; *) order=1 ;; esac
  # Fields apart by the unit separator, not a tab: read would fold the empty field of a
  # replacement with nothing into its neighbours, as it folds any run of white space.
  printf '%s\x1f%s\x1f%s\x1f%s\x1f%s\n' "$number" "$path" "$find" "$replace" "$labels" \
    >>"$work/queue/$order-$(printf '%04d' "$chunks")"
done 3<"$list"

# One worker: its own copy of the tree and build; takes chunks from the queue (a rename is atomic,
# so each chunk goes to one worker) until none is left.
worker() {
  local n=$1 tree=$work/worker-$1/src log=$work/worker-$1 chunk number path find replace labels
  local build=$tree/build/mutation t0 first failed text
  # A build that was interrupted may hold objects of a mutated file: start it afresh.
  [ -f "$log/clean" ] || rm -rf "$tree"
  rm -f "$log/clean"
  mkdir -p "$tree"
  find "$tree" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
  tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$tree" -xf -
  (cd "$tree" && cmake --preset mutation >/dev/null)
  if ! cmake --build "$build" -j "$per_worker" >"$log/build.log" 2>&1 ||
    ! ctest --test-dir "$build" -LE consumer -j "$per_worker" --timeout 60 >"$log/ctest.log" 2>&1; then
    cat "$log/build.log" "$log/ctest.log"
    echo "mutation: worker $n: the unmutated tree does not build or pass; nothing to compare against" >&2
    return 1
  fi
  # The slow tests, from the times CTest recorded ("name runs seconds" lines, then "---" and the
  # failed ones; a name may hold spaces), those of this build only, as one anchored regular
  # expression with every special character escaped.
  ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p' >"$log/tests"
  slow=$(awk -v limit="$slow_seconds" 'NR == FNR { present[$0]; next } $0 == "---" { exit }
      { name = $0; sub(/ [^ ]+ [^ ]+$/, "", name); if ($NF >= limit && name in present) print name }' \
      "$log/tests" "$build/Testing/Temporary/CTestCostData.txt" |
    sed 's/[].*+?()|^$[\\]/\\&/g' | paste -sd '|' -)
  slow="^(${slow:-no slow test})\$"
  # The mutant's unit's tests (the round's selection in "$@"), stopping at the first failure. A
  # mutant that makes a test hang is killed by the timeout: 10 s for the fast ones (each took
  # less than a quarter of a second unmutated, by default), 60 s for the slow ones.
  unit_tests() {
    local timeout=$1
    shift
    ctest --test-dir "$build" -L "^(${labels// /|})\$" "$@" --stop-on-failure -j "$per_worker" \
      --timeout "$timeout" >"$log/ctest.log" 2>&1
  }
  while true; do
    chunk=$(cd "$work/queue" && ls | head -1)
    [ -n "$chunk" ] || break
    mv "$work/queue/$chunk" "$log/chunk" 2>/dev/null || continue
    while IFS=$'\x1f' read -r number path find replace labels; do
      cp "$tree/$path" "$log/original"
      IFS= read -r -d '' text <"$tree/$path" || true
      printf '%s' "${text/"$find"/"$replace"}" >"$tree/$path"
      t0=$(date +%s)
      label="$list:$number $path: '$find' -> '$replace'"
      if ! cmake --build "$build" -j "$per_worker" >"$log/build.log" 2>&1; then
        first=$(grep -m1 -E 'error:|undefined reference' "$log/build.log" || true)
        echo "killed    $label by the build ($(($(date +%s) - t0))s): ${first:0:160}"
      elif unit_tests 10 -E "$slow" && unit_tests 60 -R "$slow"; then
        echo "SURVIVED  $label [${labels}] ($(($(date +%s) - t0))s)"
      else
        failed=$(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*\(Failed\|Timeout\|Exception\).*/\1/p' \
          "$log/ctest.log" | head -1)
        echo "killed    $label by ${failed:-the suite} ($(($(date +%s) - t0))s)"
      fi | tee -a "$log/results.log"
      # A fresh time stamp, so that the next build compiles the file again.
      cp "$log/original" "$tree/$path"
    done <"$log/chunk"
    rm -f "$log/chunk"
  done
  # Leave the build as the sources are, so that the next run may reuse it.
  cmake --build "$build" -j "$per_worker" >/dev/null && touch "$log/clean"
}

start=$(date +%s)
echo "mutation: $(cat "$work"/queue/* 2>/dev/null | wc -l) mutants to run in $chunks chunks," \
  "$workers workers of $per_worker jobs each"
pids=()
# Results of an earlier run with more workers would be counted with this one's.
rm -f "$work"/worker-*/results.log
for n in $(seq 1 "$workers"); do
  mkdir -p "$work/worker-$n"
  worker "$n" &
  pids+=($!)
done
trap 'kill "${pids[@]}" 2>/dev/null; exit 130' INT TERM
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ -z "$(ls "$work/queue")" ] || { echo "mutation: mutants left unrun" >&2; status=1; }

results=$(cat "$report" "$work"/worker-*/results.log 2>/dev/null || true)
count() { grep -c "^$1 " <<<"$results" || true; }
killed=$(count killed) survived=$(count SURVIVED) equivalent=$(count EQUIVALENT) errors=$(count ERROR)
echo "mutation: $killed killed, $survived survived, $equivalent equivalent (not run)," \
  "$errors errors in the list, in $(($(date +%s) - start))s"
[ "$status" -eq 0 ] && [ "$survived" -eq 0 ] && [ "$errors" -eq 0 ]

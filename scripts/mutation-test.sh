#!/usr/bin/env bash
# Plants each fault of tests/mutation/mutants.txt in turn and checks that the unit tests catch it.
# A line is `path @@ text to find @@ replacement`, or with a fourth field
# `@@ equivalent: reason` for a change that cannot alter behaviour (such a mutant is only checked
# to apply, not run). The text must occur exactly once in its file. For each mutant the file is
# changed, the mutation preset (g++, unit tests only) is rebuilt incrementally, CTest runs the
# unit tests (not the consumer label) stopping at the first failure, and the file is restored.
# A mutant the compiler rejects counts as killed, with the first error shown so that a mistyped
# mutant is seen; one whose text does not occur exactly once is an error in the list. Exits
# non-zero if any non-equivalent mutant survives or the list has an error.
#   scripts/mutation-test.sh [mutants-file]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
list=${1:-tests/mutation/mutants.txt}
jobs=${QUILLNOTE_JOBS:-$(nproc)}
build=build/mutation
scratch=$(mktemp -d)
restore=""
# On any exit, put back the file being mutated (its content, with a fresh time stamp, so the
# next build compiles it again).
cleanup() {
  if [ -n "$restore" ]; then cp "$scratch/original" "$restore"; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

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

# The list split into one file per field, so that no text is reinterpreted by the shell.
python3 - "$list" "$scratch" <<'PY'
import os, sys
listing, scratch = sys.argv[1], sys.argv[2]
count = 0
for number, line in enumerate(open(listing, encoding="utf-8"), 1):
    line = line.rstrip("\n")
    if not line.strip() or line.lstrip().startswith("#"):
        continue
    if line.endswith(" @@"):  # an empty replacement: the text is deleted
        line += " "
    fields = line.split(" @@ ")
    problem = ""
    if "\t" in line:
        problem = "a tab in the line"
    elif len(fields) not in (3, 4):
        problem = f"{len(fields)} fields, not 3 or 4"
    elif len(fields) == 4 and not fields[3].startswith("equivalent:"):
        problem = "a fourth field that does not start with 'equivalent:'"
    else:
        path = fields[0]
        if not os.path.isfile(path):
            problem = f"no file {path}"
        else:
            found = open(path, encoding="utf-8").read().count(fields[1])
            if found != 1:
                problem = f"the text occurs {found} times in {path}, not once"
    count += 1
    d = os.path.join(scratch, f"m{count:04d}")
    os.mkdir(d)
    for name, value in zip(("path", "find", "replace", "equivalent"), fields):
        open(os.path.join(d, name), "w", encoding="utf-8").write(value)
    open(os.path.join(d, "line"), "w").write(f"{listing}:{number}")
    open(os.path.join(d, "problem"), "w").write(problem)
PY

apply() {  # apply DIR: write the mutated file in place
  python3 - "$1" <<'PY'
import sys
d = sys.argv[1]
read = lambda name: open(f"{d}/{name}", encoding="utf-8").read()
path = read("path")
text = open(path, encoding="utf-8").read()
open(path, "w", encoding="utf-8").write(text.replace(read("find"), read("replace"), 1))
PY
}

killed=0 survived=0 equivalent=0 errors=0
start=$(date +%s)
for d in "$scratch"/m*; do
  where=$(cat "$d/line")
  path=$(cat "$d/path" 2>/dev/null || true)
  label="$where $path: '$(cat "$d/find" 2>/dev/null)' -> '$(cat "$d/replace" 2>/dev/null)'"
  problem=$(cat "$d/problem")
  if [ -n "$problem" ]; then
    echo "ERROR     $label: $problem"
    errors=$((errors + 1))
    continue
  fi
  if [ -f "$d/equivalent" ]; then
    echo "EQUIVALENT $label ($(cat "$d/equivalent"))"
    equivalent=$((equivalent + 1))
    continue
  fi
  cp "$path" "$scratch/original"
  restore=$path
  apply "$d"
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
done
# Leave the build as the sources are, so that it can be used again without a surprise.
cmake --build "$build" -j "$jobs" >/dev/null
echo "mutation: $killed killed, $survived survived, $equivalent equivalent (not run)," \
  "$errors errors in the list, in $(($(date +%s) - start))s"
[ "$survived" -eq 0 ] && [ "$errors" -eq 0 ]

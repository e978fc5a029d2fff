#!/usr/bin/env bash
# Runs every test stage in scripts/test-stages/ and prints how long each took and how much CPU
# time it used. Independent stages run side by side where there are cores for them:
# QUILLNOTE_STAGES_AT_ONCE of them (default: one per five cores, at least two, since every stage
# has stretches on one core), longest first, sharing QUILLNOTE_JOBS cores (default: all). Each
# stage's output goes to build/test-logs/NAME.log; a stage that fails has its log printed in
# full, the stages still running are stopped and no other starts. Exits non-zero if any stage failed. What is missing of the dependencies is
# installed once, here (scripts/install-deps.sh); the stages install nothing.
#   scripts/run-tests.sh [stage-name-pattern]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh
cores=${QUILLNOTE_JOBS:-$(nproc)}
at_once=${QUILLNOTE_STAGES_AT_ONCE:-$((cores / 5 > 2 ? cores / 5 : 2))}
pattern=${1:-*}
logs=build/test-logs
mkdir -p "$logs"
rm -f "$logs"/*.cpu  # an earlier run's, which a stage stopped before it wrote its own would show

# Longest first, so that the long stages do not start last; the others in name order.
stages=()
for stage in scripts/test-stages/40-mutation.sh scripts/test-stages/10-build-and-test.sh \
  scripts/test-stages/$pattern.sh; do
  [ -f "$stage" ] || continue
  name=$(basename "$stage" .sh)
  [[ $name == $pattern ]] || continue
  [[ " ${stages[*]} " == *" $name "* ]] || stages+=("$name")
done
[ ${#stages[@]} -gt 0 ] || { echo "no test stage matched '$pattern'" >&2; exit 1; }
[ "$at_once" -le ${#stages[@]} ] || at_once=${#stages[@]}
# Each stage gets its share of the cores, at least two, so that a stage's own stretches on one
# core leave the other to it. The mutation stage, the longest by far and one whose workers keep
# any number of cores busy, gets them all: it shares them with the others while they run, and
# has them to itself once they are done.
jobs=$((cores / at_once))
[ "$jobs" -ge 2 ] || jobs=2
mutation_jobs=$((cores > jobs ? cores : jobs))
echo "=== ${#stages[@]} stages, $at_once at a time with $jobs jobs each (mutation $mutation_jobs;" \
  "$cores cores), logs in $logs/"

declare -A pid_of=() started=()
summary=() failed=0 next=0 cpu_total=0
total_start=$(date +%s)
finish() {  # name status
  local name=$1 status=$2 seconds=$(($(date +%s) - ${started[$1]}))
  if [ "$status" -eq 0 ]; then
    result=passed
  elif [ "$failed" -gt 0 ]; then
    result=stopped  # by another stage's failure
  else
    result=FAILED failed=1
  fi
  # The CPU time of the stage and all it started: the children's line of `times` ("1m2.5s 0m3.1s",
  # user and system), as the stage's wrapper wrote it.
  cpu=$(awk 'NR == 2 { print int($1 * 60 + $2 + $3 * 60 + $4) }' FS='[ms]' "$logs/$name.cpu" \
    2>/dev/null || true)
  cpu_total=$((cpu_total + ${cpu:-0}))
  summary+=("$(printf '%-28s %-7s %5ss  %5ss of CPU' "$name" "$result" "$seconds" "${cpu:-?}")")
  if [ "$result" = stopped ]; then
    echo "=== stage $name stopped after ${seconds}s"
  elif [ "$result" = FAILED ]; then
    echo "=== stage $name FAILED in ${seconds}s; its log ($logs/$name.log):"
    cat "$logs/$name.log"
    echo "=== end of the log of $name"
  else
    echo "=== stage $name passed in ${seconds}s"
  fi
}
stop_all() {
  for name in "${!pid_of[@]}"; do kill -TERM -- "-${pid_of[$name]}" 2>/dev/null || true; done
}
trap 'stop_all; exit 130' INT TERM

while true; do
  while [ "$failed" -eq 0 ] && [ "$next" -lt ${#stages[@]} ] && [ ${#pid_of[@]} -lt "$at_once" ]; do
    name=${stages[$next]}
    next=$((next + 1))
    echo "=== stage $name started"
    started[$name]=$(date +%s)
    # A session of its own, so that a failure elsewhere can stop the stage and all it started.
    share=$jobs
    [ "$name" != 40-mutation ] || share=$mutation_jobs
    # `times` straight into a file: in a pipeline it would report a fresh subshell's times.
    QUILLNOTE_JOBS=$share setsid bash -c 'bash "$1"; status=$?; times >"$2"; exit $status' stage \
      "scripts/test-stages/$name.sh" "$logs/$name.cpu" >"$logs/$name.log" 2>&1 &
    pid_of[$name]=$!
  done
  [ ${#pid_of[@]} -gt 0 ] || break
  status=0 done_pid=
  wait -n -p done_pid "${pid_of[@]}" 2>/dev/null || status=$?
  if [ -z "${done_pid:-}" ]; then
    # A stage that ended while the others were being stopped can be reaped before this wait
    # names it ("no such job"): find it and take its status from the shell's saved ones.
    for name in "${!pid_of[@]}"; do
      kill -0 "${pid_of[$name]}" 2>/dev/null && continue
      done_pid=${pid_of[$name]} status=0
      wait "$done_pid" 2>/dev/null || status=$?
      break
    done
    [ -n "${done_pid:-}" ] || { echo "=== lost track of the stages still running" >&2; stop_all; failed=1; break; }
  fi
  for name in "${!pid_of[@]}"; do
    if [ "${pid_of[$name]}" = "$done_pid" ]; then
      unset "pid_of[$name]"
      finish "$name" "$status"
      [ "$status" -eq 0 ] || stop_all
    fi
  done
done

echo "=== stage times (total $(($(date +%s) - total_start))s, ${cpu_total}s of CPU, $cores cores)"
printf '%s\n' "${summary[@]}"
passed=$(printf '%s\n' "${summary[@]}" | grep -c ' passed ' || true)
echo "stages: $passed passed, $failed failed, $((${#stages[@]} - passed - failed)) not run or stopped"
[ "$failed" -eq 0 ]

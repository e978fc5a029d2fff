#!/usr/bin/env bash
# Installs what is missing and runs every test stage in scripts/test-stages/, in name order,
# printing how long each took. Stops at the first stage that fails and exits non-zero.
#   scripts/run-tests.sh [stage-name-pattern]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh build
export QUILLNOTE_JOBS=${QUILLNOTE_JOBS:-$(nproc)}
pattern=${1:-*}
summary=()
total_start=$(date +%s)
for stage in scripts/test-stages/$pattern.sh; do
  [ -f "$stage" ] || continue
  name=$(basename "$stage" .sh)
  echo "=== stage $name"
  start=$(date +%s)
  if bash "$stage"; then result=passed; else result=FAILED; fi
  seconds=$(( $(date +%s) - start ))
  summary+=("$(printf '%-28s %-7s %5ss' "$name" "$result" "$seconds")")
  echo "=== stage $name $result in ${seconds}s"
  if [ "$result" = FAILED ]; then
    printf '%s\n' "${summary[@]}"
    echo "stages: $(( ${#summary[@]} - 1 )) passed, 1 failed"
    exit 1
  fi
done
[ ${#summary[@]} -gt 0 ] || { echo "no test stage matched '$pattern'" >&2; exit 1; }
echo "=== stage times (total $(( $(date +%s) - total_start ))s)"
printf '%s\n' "${summary[@]}"
echo "stages: ${#summary[@]} passed, 0 failed"

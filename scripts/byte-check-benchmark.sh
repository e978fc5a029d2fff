#!/usr/bin/env bash
# Measures the candidate byte checks of the validators (benchmarks/byte_check) with g++ and
# clang++ at -O2 (Debian's packaging level) and -O3, on valid texts of 20 and 255 bytes. The
# repetitions of all cases are interleaved in one process; each ratio is the median over
# repetitions of (candidate time / branch-free loop time) taken in the same repetition.
# Needs libbenchmark-dev (scripts/install-deps.sh benchmarks) and python3 for the table.
#   scripts/byte-check-benchmark.sh [repetitions]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
repetitions=${1:-20}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for cxx in g++ clang++; do
  for level in O2 O3; do
    "$cxx" -std=c++17 "-$level" -Wall -Wextra -Werror -I"$root/src/internal" \
      "$root/benchmarks/byte_check/byte_check_benchmark.cpp" -lbenchmark -lpthread \
      -o "$scratch/$cxx-$level"
    "$scratch/$cxx-$level" --benchmark_repetitions="$repetitions" \
      --benchmark_enable_random_interleaving=true --benchmark_min_time=0.05 \
      --benchmark_format=json --benchmark_out="$scratch/$cxx-$level.json" >/dev/null 2>&1
  done
done
python3 - "$scratch" <<'PY'
import json, statistics, sys, collections
scratch = sys.argv[1]
print("| compiler | length | candidate | median ns | / branch-free loop | early-exit loop / it |")
print("|---|---:|---|---:|---:|---:|")
for build in ("g++-O2", "g++-O3", "clang++-O2", "clang++-O3"):
    runs = collections.defaultdict(dict)
    for b in json.load(open(f"{scratch}/{build}.json"))["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        _, name, length = b["run_name"].split("/")
        runs[(name, int(length))][b["repetition_index"]] = b["cpu_time"]
    for length in (20, 255):
        reference = runs[("branch_free", length)]
        early = runs[("early_exit", length)]
        for name in ("early_exit", "branch_free", "max_loop", "table", "words", "sse2",
                     "sse2_one_accumulator"):
            times = runs.get((name, length))
            if not times:
                continue
            ratio = statistics.median(times[i] / reference[i] for i in times)
            speedup = statistics.median(early[i] / times[i] for i in times)
            print(f"| {build} | {length} | {name} | {statistics.median(times.values()):.1f} "
                  f"| {ratio:.2f} | {speedup:.1f} |")
PY

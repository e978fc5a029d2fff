# Builds the benchmarks (bench preset: g++, Release) with every peer, and runs each case once as
# a smoke test: every Google Benchmark case once, every pair with one short sample, the memory
# table on a thousand messages. The cases must run and their allocation checks hold, in both
# runners, and every release case must have paired today's driver with a before side: in a
# clone with the release commits the releases, in CI's shallow clone today's build under renamed
# SONAMEs, which still goes through the renaming and the separate loading. It times nothing; the
# figures come from scripts/run-benchmarks.sh.
set -euo pipefail
QUILLNOTE_VERBOSE_BUILD=1 scripts/build-benchmarks.sh
binary=build/bench/benchmarks/quillnote_benchmarks
log=build/bench/smoke.log
if ! "$binary" --benchmark_min_time=0.0001 --benchmark_color=false --qn_samples=1 \
  --qn_batch_ms=0.02 --qn_memory_messages=1000 >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
# Every peer has to have been built and run, not quietly skipped: in the absolute table (subject
# in the second column), in the paired table (third) and, for the message models, in the memory
# table (first).
for peer in 'boost random_generator' 'libuuid' 'proton' 'paho' 'nats'; do
  grep -q "^| [^|]* | $peer" "$log" || { cat "$log"; echo "peer '$peer' did not run" >&2; exit 1; }
  grep -q "^| [^|]* | quillnote | $peer" "$log" ||
    { cat "$log"; echo "peer '$peer' was not paired" >&2; exit 1; }
done
for peer in 'proton' 'paho' 'nats'; do
  grep -q "^| $peer.* | [0-9.]* | [0-9.]* |" "$log" ||
    { cat "$log"; echo "peer '$peer' is not in the memory table" >&2; exit 1; }
done
# Each operation of the drivers, paired with at least one before side.
for operation in 'Identifier' 'Build' 'Clone' 'Reply' 'Print message' 'Receive'; do
  grep -q "^| $operation, against releases | quillnote | [^|]* | [0-9]" "$log" ||
    { cat "$log"; echo "'$operation' was not paired against a before side" >&2; exit 1; }
done
echo "benchmarks: $(grep -c '^| ' "$log") table lines, every case ran once;" \
  "$(grep -o "^- Builds of the release cases: .*" "$log" | cut -c3-)"

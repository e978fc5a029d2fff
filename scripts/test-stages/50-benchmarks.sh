# Builds the benchmarks (bench preset: g++, Release) with every peer, and runs each case once as
# a smoke test: the cases must run and their allocation checks hold. It times nothing; the
# figures come from scripts/run-benchmarks.sh.
set -euo pipefail
QUILLNOTE_VERBOSE_BUILD=1 scripts/build-benchmarks.sh
binary=build/bench/benchmarks/quillnote_benchmarks
log=build/bench/smoke.log
if ! "$binary" --benchmark_min_time=0.0001 --benchmark_color=false >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
# Every peer has to have been built and run, not quietly skipped.
for peer in 'boost random_generator' 'libuuid' 'proton' 'paho' 'nats'; do
  grep -q "^| .* | $peer" "$log" || { cat "$log"; echo "peer '$peer' did not run" >&2; exit 1; }
done
echo "benchmarks: $(grep -c '^| ' "$log") table lines, every case ran once"

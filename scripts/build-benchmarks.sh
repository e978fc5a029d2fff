#!/usr/bin/env bash
# Installs what the benchmarks need and builds the bench preset (g++, Release): the one build
# that scripts/run-benchmarks.sh, scripts/instruction-counts.sh and the benchmark test stage use.
# Before it, each release of benchmarks/releases/releases.txt and abi/previous-release whose
# commit this clone has is built from its own tree (git archive) with its own release preset,
# libraries only, into build/releases/VERSION/ (once per commit): the bench build loads renamed
# copies of them beside today's (benchmarks/README.md). A shallow clone has no release commits;
# its benchmarks pair today's library with a renamed copy of itself, and say so.
# Build output goes to stdout only when QUILLNOTE_VERBOSE_BUILD is set (the test stage sets it).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh build benchmarks
jobs=${QUILLNOTE_JOBS:-$(nproc)}
quiet() { if [ -n "${QUILLNOTE_VERBOSE_BUILD:-}" ]; then "$@"; else "$@" >/dev/null; fi; }

releases=$( (sed 's/#.*//' benchmarks/releases/releases.txt
  echo "$(sed -n 's/^version=//p' abi/previous-release) $(sed -n 's/^commit=//p' abi/previous-release)") |
  awk 'NF == 2 && !seen[$1]++')
while read -r version commit; do
  work=build/releases/$version
  if ! git cat-file -e "$commit^{commit}" 2>/dev/null; then
    rm -rf "$work"  # never a build of another commit under this version's name
    echo "build-benchmarks: release $version ($commit) is not in this clone; not paired" >&2
    continue
  fi
  [ "$(cat "$work/commit" 2>/dev/null)" = "$commit" ] && continue
  rm -rf "$work"
  mkdir -p "$work/source"
  git archive "$commit" | tar -x -C "$work/source"
  (cd "$work/source" && cmake --preset release -DQUILLNOTE_BUILD_TESTS=OFF \
    -DQUILLNOTE_BUILD_EXAMPLES=OFF -DQUILLNOTE_BUILD_BENCHMARKS=OFF) >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; exit 1; }
  cmake --build "$work/source/build/release" -j "$jobs" --target quillnote quillnote_identifier \
    >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
  echo "$commit" >"$work/commit"  # what benchmarks/CMakeLists.txt looks for
  echo "build-benchmarks: release $version built from $commit" >&2
done <<<"$releases"

quiet cmake --preset bench
quiet cmake --build --preset bench -j "$jobs"
for binary in quillnote_benchmarks quillnote_instruction_counts; do
  [ -x "build/bench/benchmarks/$binary" ] ||
    { echo "build-benchmarks: build/bench/benchmarks/$binary was not built (Google Benchmark missing?)" >&2; exit 1; }
done

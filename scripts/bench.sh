#!/usr/bin/env bash
# Builds the benchmarks (bench/, Google Benchmark) in build-bench/ and runs
# each, printing its results; the frame benchmark ends with a table of its
# figures against their targets. Extra arguments go to every benchmark
# (e.g. --benchmark_repetitions=3).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j "$(nproc)"
status=0
for exe in build-bench/bench/*_bench; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe" --benchmark_color=false "$@" || status=1
  echo
done
exit $status

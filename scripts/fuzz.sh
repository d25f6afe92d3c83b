#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz/) and runs each one for SECONDS
# (default 60) from its seed corpus in fuzz/corpus/<target without _fuzz>/.
# New inputs go to build-fuzz/corpus/<target>/; a crash, leak or sanitizer
# report leaves its input in build-fuzz/artifacts/ and fails the script.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --fuzz
seconds=${1:-60}
dir=build-fuzz
CC=${FUZZ_CC:-clang-14} CXX=${FUZZ_CXX:-clang++-14} \
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)"
mkdir -p "$dir/artifacts"
failed=()
for src in fuzz/*_fuzz.cpp; do
  target=$(basename "$src" .cpp)
  seeds="fuzz/corpus/${target%_fuzz}"
  mkdir -p "$dir/corpus/$target" "$seeds"
  log="$dir/$target.log"
  echo "fuzzing $target for ${seconds}s"
  # The run's own corpus first: libFuzzer adds what it finds there and
  # leaves the seeds in the repository as they are.
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/artifacts/$target-" "$dir/corpus/$target" "$seeds" >"$log" 2>&1; then
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
    echo "  $target: $execs executions, $cov, no crash"
  else
    echo "  $target: FAILED (see $log)"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -5 | sed 's/^/    /'
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing found problems in: ${failed[*]}"
  exit 1
fi

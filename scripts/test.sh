#!/usr/bin/env bash
# Sets up (the build's packages and the test and fuzz tools), builds from
# scratch and runs every test: a normal build, then the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then each
# fuzz target for a bounded time (FUZZ_SECONDS, default 30).
# Usage: scripts/test.sh [--no-sanitize]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test --fuzz
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  rm -rf "$dir"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build
if [ "${1:-}" != "--no-sanitize" ]; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite build-sanitize -DSANITIZE=ON
fi
# Any crash, leak or sanitizer report fails the run.
rm -rf build-fuzz
bash scripts/fuzz.sh "${FUZZ_SECONDS:-30}"

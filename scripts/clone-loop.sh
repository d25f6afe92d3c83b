#!/usr/bin/env bash
# Makes N fresh clones in N folders whose paths differ in length, builds the
# sanitizer build's end-to-end test binary in each (only the targets it needs)
# and runs one test family there; prints one line per clone and fails when
# any clone failed. Path lengths move the heap and stack layout of every
# process, so a fault that hides in one folder shows in another.
#
# Usage: scripts/clone-loop.sh [N] [REPO] [REF]
#   N     clones (default 20)
#   REPO  repository to clone (default: the one holding this script)
#   REF   commit to check out (default: REPO's HEAD)
# Environment:
#   CLONE_LOOP_FILTER  ctest -R pattern (default FixedPointTest)
#   CLONE_LOOP_TARGET  build target that holds those tests (default app_tests)
#   CLONE_LOOP_JOBS    clones built and run at once (default 2)
#   CLONE_LOOP_BUILD_JOBS  compile jobs per clone (default 4)
#   CLONE_LOOP_DIR     root of the clones (default: a new folder in /tmp)
#   CLONE_LOOP_KEEP    1 keeps each clone; otherwise only failed ones stay
set -euo pipefail

n=${1:-20}
repo=${2:-$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)}
ref=${3:-$(git -C "$repo" rev-parse HEAD)}
filter=${CLONE_LOOP_FILTER:-FixedPointTest}
target=${CLONE_LOOP_TARGET:-app_tests}
parallel=${CLONE_LOOP_JOBS:-2}
build_jobs=${CLONE_LOOP_BUILD_JOBS:-4}
root=${CLONE_LOOP_DIR:-$(mktemp -d /tmp/clone-loop.XXXXXX)}
keep=${CLONE_LOOP_KEEP:-0}
mkdir -p "$root"

# Clone i lives in a folder of 3 i + 2 characters: c1-ppp, c2-pppppp, ...
folder() { printf '%s/c%d-%s' "$root" "$1" "$(printf 'p%.0s' $(seq 1 $((3 * $1))))"; }

one() {
  local i=$1 dir log
  dir=$(folder "$i")
  log="$root/clone-$i.log"
  local rc=0
  {
    git clone -q "$repo" "$dir" && git -C "$dir" checkout -q "$ref" &&
      cmake -S "$dir" -B "$dir/build-san" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON >/dev/null &&
      cmake --build "$dir/build-san" -j "$build_jobs" --target "$target" >/dev/null &&
      ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$dir/build-san" -R "$filter" --output-on-failure -j "$build_jobs"
  } >"$log" 2>&1 || rc=$?
  local summary
  summary=$(grep -E 'tests passed|tests failed' "$log" | tail -1 || true)
  if [ "$rc" -eq 0 ]; then
    echo "clone $i (${#dir} chars): PASS ${summary}"
    [ "$keep" = 1 ] || rm -rf "$dir"
  else
    echo "clone $i (${#dir} chars): FAIL ${summary:-build or clone failed} (log $log, clone kept)"
  fi
  return "$rc"
}

echo "clone loop: $n clones of $repo at $ref in $root, tests matching '$filter'"
failed=0
running=0
for i in $(seq 1 "$n"); do
  one "$i" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=$((failed + 1))
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=$((failed + 1))
  running=$((running - 1))
done
echo "clone loop: $((n - failed)) of $n clones passed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# Builds the benchmarks (bench/, Google Benchmark) in build-bench/ and runs
# each, printing its results; the frame benchmark ends with a table of its
# figures against their targets. Extra arguments go to every benchmark
# (e.g. --benchmark_repetitions=3).
#
# Then it counts instructions with callgrind, which gives the same figure on
# every run however busy the machine is, and prints them per frame (or per
# recomputation) against their budgets. CALLGRIND_ONLY=1 skips the timed
# benchmarks; BENCH_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
if [ -z "${BENCH_BUILD:-}" ]; then
  bash scripts/setup.sh --bench
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)"
fi
status=0
if [ -z "${CALLGRIND_ONLY:-}" ]; then
  for exe in "$build"/bench/*_bench; do
    [ -x "$exe" ] || continue
    echo "== $(basename "$exe")"
    "$exe" --benchmark_color=false "$@" || status=1
    echo
  done
fi

# --- instruction budgets -------------------------------------------------------
cost="$build/bench/frame_cost"
hostsim="$build/app/hostsim"
if ! command -v valgrind >/dev/null || [ ! -x "$cost" ]; then
  echo "callgrind budgets: valgrind or $cost missing, not measured"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions counted in the callgrind output file $1.
instructions() { awk '/^(summary|totals):/ {print $2; exit}' "$1"; }

# Instructions per run of frame_cost's part $1.
per_part() {
  local out="$work/$1.out" runs
  runs=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" "$cost" "$1" 2>/dev/null)
  echo $(( $(instructions "$out") / runs ))
}

# Instructions per frame of hostsim flying the coast: the difference of a long
# and a short run over the difference of their frames, so that loading the
# scenario and the modules drops out.
coast_frame() {
  "$cost" coast > "$work/coast.scn"
  local short=600 long=1800 dt=0.1 n
  for until in $short $long; do
    valgrind --tool=callgrind --callgrind-out-file="$work/coast-$until.out" "$hostsim" run "$work/coast.scn" \
      --until $until --dt $dt --quiet --log "$work/coast.log" >/dev/null 2>&1
  done
  n=$(awk -v a=$short -v b=$long -v d=$dt 'BEGIN {printf "%d", (b - a) / d + 0.5}')
  echo $(( ($(instructions "$work/coast-$long.out") - $(instructions "$work/coast-$short.out")) / n ))
}

pel=$(per_part pelmarin)
phys=$(per_part physics)
rcs=$(per_part rcs)
coast=$(coast_frame)
row() {  # measure, value, budget
  local met=yes
  [ "$2" -le "$3" ] || { met=NO; status=1; }
  printf '%-62s %12s  %12s  %s\n' "$1" "$2" "<= $3" "$met"
}
echo
printf '%-62s %12s  %12s  %s\n' "Instructions (callgrind)" "Value" "Budget" "Met"
row "Pelmarin pre+post-step, burning stack tracking the Sun [/frame]" "$pel" 6000
row "host physics step of that stack [/frame]" "$phys" 8000
row "hostsim frame, the stack's Sun-tracking coast [/frame]" "$coast" 18000
row "RCS recomputation, Pelmarin and two Haulers [/12 programs]" "$rcs" 1500000
exit $status

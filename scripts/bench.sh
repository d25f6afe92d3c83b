#!/usr/bin/env bash
# Builds the benchmarks (bench/, Google Benchmark) in build-bench/ and runs
# each, printing its results; the frame benchmark ends with a table of its
# figures against their targets. Extra arguments go to every benchmark
# (e.g. --benchmark_repetitions=3).
#
# Then it counts instructions with callgrind, which gives the same figure on
# every run however busy the machine is, and prints them per frame (or per
# recomputation) against their budgets, each with the floor of its work
# beside it (the arithmetic the frame cannot do without). CALLGRIND_ONLY=1
# skips the timed benchmarks; SCALING=1 adds the scaling rows (many probes,
# a Pelmarin with more tanks, many stacks); BENCH_BUILD names another build
# folder.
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

# Instructions per run of frame_cost's part $1 (further arguments follow it).
per_part() {
  local out="$work/$1.out" runs
  runs=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" "$cost" "$@" 2>/dev/null)
  echo $(( $(instructions "$out") / runs ))
}

# The dearest and the cheapest window of frame_cost's burning part $1 (each
# window is dumped apart, in $out.1, $out.2, ...), per frame: "max min".
burn_windows() {
  local out="$work/$1.out" frames f v max=0 min=
  frames=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" "$cost" "$1" 2>/dev/null)
  for f in "$out".*; do
    v=$(( $(instructions "$f") / frames ))
    [ "$v" -gt 0 ] || continue
    [ "$v" -gt "$max" ] && max=$v
    { [ -z "$min" ] || [ "$v" -lt "$min" ]; } && min=$v
  done
  echo "$max $min"
}

# Instructions of a whole hostsim run of scenario $1 to $2 s, or to the end
# of its script for "-" (further arguments go to hostsim run).
run_instructions() {
  local scn=$1 until=() out
  [ "$2" = - ] || until=(--until "$2")
  shift 2
  out=$(mktemp "$work/run.XXXXXX")
  valgrind --tool=callgrind --callgrind-out-file="$out" "$hostsim" run "$scn" "${until[@]}" --dt 0.1 --quiet \
    --log "$work/run.log" "$@" >/dev/null 2>&1
  instructions "$out"
}

# Instructions per frame of hostsim flying scenario $1 from $2 to $3 s: the
# difference of a long and a short run over the difference of their frames, so
# that loading the scenario and the modules drops out.
frame_of() {
  local scn=$1 short=$2 long=$3 n a b
  shift 3
  a=$(run_instructions "$scn" "$short" "$@")
  b=$(run_instructions "$scn" "$long" "$@")
  n=$(awk -v a="$short" -v b="$long" 'BEGIN {printf "%d", (b - a) / 0.1 + 0.5}')
  echo $(( (b - a) / n ))
}

# Per vessel and frame, n vessels of a scaling scenario: "frame_cost $1 $2".
per_vessel() {
  local kind=$1 n=$2 vessels=$3 long
  "$cost" "$kind" "$n" > "$work/$kind-$n.scn"
  long=$(awk -v n="$vessels" 'BEGIN {f = int(20000 / n); if (f < 100) f = 100; printf "%.1f", 20 + f / 10}')
  echo $(( $(frame_of "$work/$kind-$n.scn" 20 "$long") / vessels ))
}

"$cost" coast > "$work/coast.scn"
read -r pel pelmin < <(burn_windows pelmarin)
read -r phys physmin < <(burn_windows physics)
rcs=$(per_part rcs)
coast=$(frame_of "$work/coast.scn" 600 1800)
telemetry=$(per_part telemetry scenarios/default.scn)

# The survivor of deletions: n probes, all but one deleted at 1 s.
"$cost" probes 1000 > "$work/del.scn"
"$cost" deletions 1000 > "$work/del.mis"
survivor=$(frame_of "$work/del.scn" 20 120 --script "$work/del.mis")
lone=$(per_vessel probes 1 1)

# The default mission recorded as scripts/run.sh records it, whole process.
mission=$(run_instructions scenarios/default.scn - --script scenarios/default.mis --save "$work/end.scn" \
  --telemetry "$work/default.csv" --every 5 --telemetry-pointing \
  --telemetry-state "THRUST,XE135,BATTERY CHARGE,COMMANDED_DV")

row() {  # measure, value, budget, floor
  local met=yes
  [ "$2" -le "$3" ] || { met=NO; status=1; }
  printf '%-66s %10s  %10s  %10s  %s\n' "$1" "$2" "<= $3" "$4" "$met"
}
echo
printf '%-66s %10s  %10s  %10s  %s\n' "Instructions (callgrind)" "Value" "Budget" "Floor" "Met"
row "Pelmarin pre+post-step, burning stack, dearest 100 s [/frame]" "$pel" 4500 1666
row "host physics step of that stack, dearest 100 s [/frame]" "$phys" 5000 1861
row "hostsim frame, the stack's Sun-tracking coast [/frame]" "$coast" 9000 3500
row "RCS recomputation, Pelmarin and two Haulers [/12 programs]" "$rcs" 1500000 -
row "telemetry sample, default mission, pointing + 4 keys [/sample]" "$telemetry" 20000 -
row "per vessel among 1000 lone probes [/vessel-frame]" "$(per_vessel probes 1000 1000)" 3000 1408
row "survivor of 999 deletions [/frame], within 5 % of a lone probe" "$survivor" $(( lone * 105 / 100 )) "$lone"
row "default mission as scripts/run.sh records it, whole process" "$mission" 600000000 -
stack1=$(per_vessel stacks 1 3)
stack300=$(per_vessel stacks 300 900)
row "per vessel among 300 stacks with strings, within 2 % of one stack" "$stack300" $(( stack1 * 102 / 100 )) "$stack1"
echo "(cheapest windows of the burn: Pelmarin $pelmin, physics $physmin)"

# Scaling rows: per vessel-frame as the world grows.
if [ -n "${SCALING:-}" ]; then
  echo
  printf '%-40s %12s\n' "Scaling (callgrind)" "/vessel-frame"
  for n in 1 10 100 1000; do printf '%-40s %12s\n' "lone probes: $n" "$(per_vessel probes $n $n)"; done
  for n in 1 2 4 8 16; do printf '%-40s %12s\n' "Pelmarin with $n tanks (per stack-frame)" "$(( $(per_vessel tanks $n $((n + 1))) * (n + 1) ))"; done
  for n in 1 10 100 300; do printf '%-40s %12s\n' "stacks with strings: $n (per stack-frame)" "$(( $(per_vessel stacks $n $((3 * n))) * 3 ))"; done
fi
exit $status

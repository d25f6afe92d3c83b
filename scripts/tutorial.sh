#!/usr/bin/env bash
# Makes the first-flight tutorial from a flight, so that it never goes stale:
# flies the default mission as scripts/run.sh does, fills the tutorial's
# figures (event times, dV, orbit) into scripts/first-flight.md.in to give
# docs/first-flight.md, draws the HUD pictures with --hud-svg into
# docs/images/first-flight-hud-<t>.svg, and takes a screenshot of the flight
# report with headless chromium (docs/images/first-flight-report.png).
#
# Usage: scripts/tutorial.sh [--check] [BUILD_DIR]
#   BUILD_DIR  a build of hostsim and the modules (default build/; built
#              here when it is build/)
#   --check    write nothing: exit 1 when docs/first-flight.md or a HUD
#              picture differs from what the flight gives now (the report's
#              screenshot is not compared: it is a browser's drawing)
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
build=${1:-build}
if [ "$build" = build ] && [ "$check" = 0 ]; then
  bash scripts/setup.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$(nproc)" --target hostsim Pelmarin Brantovelmisar
fi
hostsim=$(cd "$build" && pwd)/app/hostsim
[ -x "$hostsim" ] || { echo "no $hostsim: build it first" >&2; exit 1; }
src=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/images"

# The HUD snapshots the pictures show: moments of the default mission's own
# snapshots (its script's hud lines).
moments=(150 1900 2713 3200 4000)

# The whole mission, as run.sh flies it, in a folder of its own.
cd "$work"
"$hostsim" run "$src/scenarios/default.scn" --script "$src/scenarios/default.mis" \
  --log default.log --save default-end.scn \
  --telemetry default.csv --every 5 --telemetry-pointing --telemetry-state "THRUST,XE135,BATTERY CHARGE,COMMANDED_DV" \
  --colour never >default-run.txt
"$hostsim" report default.csv --events default-run.txt -o default-report.html \
  --title "Default mission: flight report" >/dev/null
for t in "${moments[@]}"; do
  "$hostsim" run "$src/scenarios/default.scn" --script "$src/scenarios/default.mis" --until "$t" -q \
    --log "hud-$t.log" --hud-svg "images/first-flight-hud-$t.svg" >/dev/null
done

# A figure from the printed run: the time of the first log line holding a
# text, or a number following a text in that line.
when() { awk -v f="$1" 'index($0, f) && /^\[/ { t = $0; sub(/^\[ */, "", t); sub(/\].*/, "", t); printf "%.0f", t; exit }' default-run.txt; }
after() { awk -v f="$1" -v w="$2" 'index($0, f) && /^\[/ { s = substr($0, index($0, w) + length(w)); sub(/[^0-9.].*/, "", s); print s; exit }' default-run.txt; }
need() { [ -n "$2" ] || { echo "tutorial: no '$1' in the flight" >&2; exit 1; }; echo "$2"; }

declare -A fig
fig[PENDING_ULLAGE_IN]=$(need "burn planned" "$(after "event: burn planned" "(in ")")
fig[PLAN_T]=$(when "event: burn planned")
fig[PLAN_DV]=$(after "event: burn planned" ", dV ")
fig[PLAN_IMPULSIVE]=$(after "event: burn planned" "impulsive ")
fig[TURN_T]=$(need "burn turn begun" "$(when "event: burn turn begun")")
fig[TURN_DEG]=$(after "event: burn turn begun" "begun, ")
fig[ULLAGE_T]=$(need "burn ullage begun" "$(when "event: burn ullage begun")")
fig[IGNITION_T]=$(need "ignition" "$(when "event: ignition")")
fig[FULL_T]=$(need "full thrust" "$(when "event: full thrust")")
fig[CUTOFF_T]=$(need "shutdown begun" "$(when "event: shutdown begun")")
fig[CUTOFF_DV]=$(after "event: shutdown begun" ", dV ")
fig[OFF_T]=$(need "engines off" "$(when "event: engines off")")
fig[OFF_DV]=$(after "event: engines off" ", dV ")
fig[BURN_DONE_DV]=$(need "burn done" "$(after "event: burn done" " km, dV ")")
fig[PLANNED_BURN]=$(after "event: ullage start" "planned burn ")
fig[STEERING_LOSS]=$(after "event: burn done" "steering loss ")
fig[BURN_COMMAND]=$(need "the burn command" "$(awk '/hostsim: type .BURN / { s = $0; sub(/^[^\x27]*\x27/, "", s); sub(/\x27 into.*/, "", s); print s; exit }' default-run.txt)")
fig[SHADOW_T]=$(when "event: cryocooler off")
fig[END_PE]=$(awk '/^  Pelmarin-1 \(Pelmarin\):/ { s = $0; sub(/.*Pe /, "", s); sub(/ km.*/, "", s); print s; exit }' default-run.txt)
fig[END_AP]=$(awk '/^  Pelmarin-1 \(Pelmarin\):/ { s = $0; sub(/.*Ap /, "", s); sub(/ km.*/, "", s); print s; exit }' default-run.txt)
fig[END_T]=$(awk '/^Flew / { print $2; exit }' default-run.txt)
fig[USED_KG]=$(awk '/^  Tank-1 \(Brantovelmisar\):/ { s = $0; sub(/.*propellant /, "", s); sub(/ kg.*/, "", s); printf "%.1f", 70000 - s; exit }' default-run.txt)
fig[MOMENTS]=${moments[*]}

args=()
for k in "${!fig[@]}"; do
  [ -n "${fig[$k]}" ] || { echo "tutorial: the flight gave no figure for $k" >&2; exit 1; }
  args+=(-e "s|@$k@|${fig[$k]}|g")
done
sed "${args[@]}" "$src/scripts/first-flight.md.in" >first-flight.md
if grep -n '@[A-Z_]*@' first-flight.md; then echo "tutorial: figures left unfilled" >&2; exit 1; fi

if [ "$check" = 1 ]; then
  stale=0
  cmp -s first-flight.md "$src/docs/first-flight.md" ||
    { echo "docs/first-flight.md is stale:"; diff "$src/docs/first-flight.md" first-flight.md || true; stale=1; }
  for t in "${moments[@]}"; do
    f=images/first-flight-hud-$t.svg
    cmp -s "$f" "$src/docs/$f" || { echo "docs/$f is stale"; stale=1; }
  done
  [ "$stale" = 0 ] || { echo "run scripts/tutorial.sh to make them anew"; exit 1; }
  echo "the tutorial matches the flight"
  exit 0
fi

chromium=$(command -v chromium || command -v chromium-browser || true)
[ -n "$chromium" ] || { echo "tutorial: chromium is needed for the report's screenshot (scripts/setup.sh --test)" >&2; exit 1; }
timeout 120 "$chromium" --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/profile" \
  --window-size=1200,1400 --virtual-time-budget=10000 --screenshot="$work/images/first-flight-report.png" \
  "file://$work/default-report.html" 2>/dev/null
[ -s images/first-flight-report.png ] || { echo "tutorial: no screenshot" >&2; exit 1; }
cp first-flight.md "$src/docs/first-flight.md"
cp images/* "$src/docs/images/"
echo "docs/first-flight.md and docs/images/first-flight-* made from the flight"

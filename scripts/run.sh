#!/usr/bin/env bash
# Sets up, builds hostsim and the vessel modules (the Pelmarin, the
# Brantovelmisar and the test Probe, so that every example scenario flies
# after it) and flies the default mission, printing the log, the HUD
# snapshots the mission asks for and a summary; the log, the end state, the
# telemetry, the printed run and the flight report go to out/.
# Extra arguments go to hostsim run (e.g. --until 600, --quiet).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j "$(nproc)" --target hostsim Pelmarin Brantovelmisar Probe
mkdir -p out
colour=()
if [ -t 1 ]; then colour=(--colour always); fi
# The log carries the simulated times: its lines are the report's events.
build/app/hostsim run scenarios/default.scn --script scenarios/default.mis \
  --log out/default.log --save out/default-end.scn \
  --telemetry out/default.csv --every 5 --telemetry-pointing --telemetry-power --telemetry-state "THRUST,XE135,BATTERY CHARGE,COMMANDED_DV" \
  "${colour[@]}" "$@" | tee out/default-run.txt
build/app/hostsim report out/default.csv --events out/default.log \
  -o out/default-report.html --title "Default mission: flight report"

#!/usr/bin/env bash
# Sets up, builds and flies the default mission, printing the log, the HUD
# snapshots the mission asks for and a summary; the log, the end state and
# the telemetry go to out/.
# Extra arguments go to hostsim (e.g. --until 600, --quiet).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target hostsim Pelmarin Brantovelmisar
mkdir -p out
exec build/app/hostsim run scenarios/default.scn --script scenarios/default.mis \
  --log out/default.log --save out/default-end.scn \
  --telemetry out/default.csv --every 10 "$@"

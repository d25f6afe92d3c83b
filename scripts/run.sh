#!/usr/bin/env bash
# Sets up, builds and flies the default mission, printing the HUD and the log.
# Extra arguments go to hostsim.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target hostsim Pelmarin Brantovelmisar Probe
mkdir -p out
exec build/app/hostsim run scenarios/default.scn --script scenarios/default.mis \
  --log out/default.log --save out/default-end.scn --telemetry out/default.csv "$@"

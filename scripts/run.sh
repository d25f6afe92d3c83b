#!/usr/bin/env bash
# Sets up, builds and flies the default mission, printing the log, the HUD
# snapshots the mission asks for and a summary; the log, the end state and
# the telemetry go to out/.
# Extra arguments go to hostsim (e.g. --until 600, --quiet).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The Probe module, the default mission's vessel, is defined with the tests.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
jobs=$(nproc)
cmake --build build -j "$jobs" --target hostsim Probe
# The vessel modules are built when their targets exist in this checkout.
targets=$(cmake --build build --target help)
for module in Pelmarin Brantovelmisar; do
  # Makefiles list "... NAME", Ninja "NAME: phony".
  if grep -qE "^(\.\.\. )?${module}(:| |$)" <<<"$targets"; then
    cmake --build build -j "$jobs" --target "$module"
  fi
done
mkdir -p out
exec build/app/hostsim run scenarios/default.scn --script scenarios/default.mis \
  --log out/default.log --save out/default-end.scn \
  --telemetry out/default.csv --every 10 "$@"

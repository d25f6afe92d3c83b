#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
packages=(
  build-essential cmake
  liblpsolve55-dev libsuitesparse-dev   # lp_solve 5.5 (static) and the colamd it links against
  libgtest-dev libgmock-dev             # GoogleTest
  libbenchmark-dev                      # Google Benchmark
  valgrind                              # callgrind, the instruction counts of scripts/bench.sh
  clang-14 libclang-rt-14-dev           # libFuzzer and the sanitizers of the fuzz targets (fuzz/, scripts/fuzz.sh)
  libcli11-dev                          # command line of hostsim
  libncurses-dev                        # the terminal screen of hostsim fly
  tmux                                  # the test that flies hostsim fly by keys
  colord-data                           # CIE 1931 colour-matching table used to generate the glow table
  nodejs                                # npm installs the flight report's plotting library (report/)
  chromium                              # the report test opens the page headless
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Some builds of nodejs bring npm with them; Debian's own has it apart.
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -ne 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
# The flight report embeds uPlot, d3-geo, d3-array, topojson-client and
# world-atlas from the npm project in report/, pinned by its
# package-lock.json; installed into report/node_modules only.
cd "$(dirname "$0")/../report"
if [ ! -f node_modules/uplot/dist/uPlot.iife.min.js ] || [ ! -f node_modules/world-atlas/land-110m.json ] ||
   [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi

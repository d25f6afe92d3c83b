#!/usr/bin/env bash
# Installs the Debian packages a task needs, only those that are missing.
# With no option: what building hostsim and the modules and flying a scenario
# need (scripts/run.sh). Each option adds a group:
#   --install  what `cmake --install` and the Debian package add (help2man)
#   --test   the test suite's tools (GoogleTest, tmux, chromium, colord-data,
#            and the --install group for the install test)
#   --bench  the benchmarks' (Google Benchmark, valgrind)
#   --fuzz   the fuzz targets' (clang 14 with its sanitizer runtimes)
#   --all    every group
# Usage: scripts/setup.sh [--install] [--test] [--bench] [--fuzz] [--all]
set -euo pipefail
packages=(
  build-essential cmake
  liblpsolve55-dev libsuitesparse-dev   # lp_solve 5.5 (static) and the colamd it links against
  libcli11-dev                          # command line of hostsim
  libdragonbox-dev                      # the shortest digits of a number (saves, telemetry)
  libncurses-dev                        # the terminal screen of hostsim fly
  nodejs                                # npm installs what hostsim builds into its flight reports (report/)
)
install_packages=(
  help2man                              # hostsim's man page, made from its help
)
test_packages=(
  "${install_packages[@]}"              # the install test packages the man page
  libgtest-dev libgmock-dev             # GoogleTest
  tmux                                  # the test that flies hostsim fly by keys
  colord-data                           # CIE 1931 colour-matching table the glow test checks against
  chromium                              # the report test opens the page headless
)
bench_packages=(
  libbenchmark-dev                      # Google Benchmark
  valgrind                              # callgrind, the instruction counts of scripts/bench.sh
)
fuzz_packages=(
  clang-14 libclang-rt-14-dev           # libFuzzer and the sanitizers of the fuzz targets (fuzz/, scripts/fuzz.sh)
)
for arg in "$@"; do
  case $arg in
    --install) packages+=("${install_packages[@]}") ;;
    --test) packages+=("${test_packages[@]}") ;;
    --bench) packages+=("${bench_packages[@]}") ;;
    --fuzz) packages+=("${fuzz_packages[@]}") ;;
    --all) packages+=("${test_packages[@]}" "${bench_packages[@]}" "${fuzz_packages[@]}") ;;
    *) echo "scripts/setup.sh: unknown option '$arg'; expected --install, --test, --bench, --fuzz or --all" >&2; exit 2 ;;
  esac
done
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

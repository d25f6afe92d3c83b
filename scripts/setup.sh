#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
packages=(
  build-essential cmake
  liblpsolve55-dev libsuitesparse-dev   # lp_solve 5.5 (static) and the colamd it links against
  libgtest-dev libgmock-dev             # GoogleTest
  libbenchmark-dev                      # Google Benchmark
  clang-14 libclang-rt-14-dev           # libFuzzer targets (fuzz/)
  libcli11-dev                          # command line of hostsim
  colord-data                           # CIE 1931 colour-matching table used to generate the glow table
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"

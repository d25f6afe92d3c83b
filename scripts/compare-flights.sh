#!/usr/bin/env bash
# Flies every example flight with two builds and compares what they wrote,
# byte for byte: the log, the telemetry, the printed run (HUD snapshots
# included; the summary's real-time figure left out), the end state and every
# state the mission script saves. For refactors that must change no
# behaviour.
#
#   bash scripts/compare-flights.sh A B
#
# A and B are each a git revision (built here, in a temporary folder) or a
# build folder that holds app/hostsim and modules/. Both fly the scenarios of
# this checkout, so only the programs differ. Exit status 0 when every output
# is identical, 1 when any differs (the differing files are listed), 2 on a
# usage or build error. COMPARE_KEEP=1 keeps the temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 2 ]; then
  echo "usage: $0 REV_OR_BUILD_DIR_A REV_OR_BUILD_DIR_B" >&2
  exit 2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/compare-flights.XXXXXX")
if [ "${COMPARE_KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi
jobs=${COMPARE_JOBS:-8}

# Echoes the build folder for A or B, building a revision first.
build_of() {
  local what=$1 side=$2
  if [ -x "$what/app/hostsim" ] && [ -d "$what/modules" ]; then
    (cd "$what" && pwd)
    return
  fi
  local rev
  if ! rev=$(git -C "$root" rev-parse --verify -q "$what^{commit}"); then
    echo "$0: $what is neither a build folder (app/hostsim, modules/) nor a revision" >&2
    return 2
  fi
  mkdir -p "$work/src-$side"
  git -C "$root" archive "$rev" | tar -x -C "$work/src-$side"
  cmake -S "$work/src-$side" -B "$work/build-$side" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=ON >"$work/build-$side.txt" 2>&1 &&
    cmake --build "$work/build-$side" -j "$jobs" --target hostsim Pelmarin Brantovelmisar Probe \
      >>"$work/build-$side.txt" 2>&1 || {
    tail -n 30 "$work/build-$side.txt" >&2
    echo "$0: building $what ($rev) failed" >&2
    return 2
  }
  echo "$work/build-$side"
}

# Flies every flight with one build; the outputs go to $work/fly-<side>/out.
fly_all() {
  local build=$1 side=$2
  local dir="$work/fly-$side"
  mkdir -p "$dir/out"
  cp -r "$root/scenarios" "$dir/scenarios"
  local scn name
  for scn in "$dir"/scenarios/*.scn; do
    name=$(basename "$scn" .scn)
    [ -f "$dir/scenarios/$name.mis" ] || continue
    if [ "$name" = default ]; then
      # As scripts/run.sh flies it.
      args=(--every 5 --telemetry-pointing
        --telemetry-state "THRUST,XE135,BATTERY CHARGE,COMMANDED_DV")
    else
      args=(--every 5 --telemetry-pointing
        --telemetry-state "THRUST,XE135,BATTERY CHARGE,BATTERY CYCLES,COMMANDED_DV,INITMASS,NTR_LIFETIME,MISSION TIME")
    fi
    (cd "$dir" && "$build/app/hostsim" run "scenarios/$name.scn" --script "scenarios/$name.mis" \
      --modules "$build/modules" --colour never \
      --log "out/$name.log" --save "out/$name-final.scn" --telemetry "out/$name.csv" \
      "${args[@]}" >"out/$name-run.txt" 2>"out/$name-stderr.txt"
      echo "exit $?" >"out/$name-status.txt") || true
    # The summary's real time is the machine's, not the flight's; the
    # module's folder and build date are the build's.
    sed -i -E 's/^(Flew .* simulated time) in [0-9.]+ s \(x[0-9.]+ real time\)/\1 in <real time>/' \
      "$dir/out/$name-run.txt"
    sed -i -E -e "s|$build/modules/|<build>/modules/|g" \
      -e 's/(\.so, date) [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4},/\1 <build date>,/' \
      "$dir/out/$name-run.txt" "$dir/out/$name.log"
  done
}

a=$(build_of "$1" a) || exit 2
b=$(build_of "$2" b) || exit 2
fly_all "$a" a
fly_all "$b" b

status=0
files=$( (cd "$work/fly-a/out" && ls; cd "$work/fly-b/out" && ls) | sort -u)
count=0
for f in $files; do
  count=$((count + 1))
  if ! cmp -s "$work/fly-a/out/$f" "$work/fly-b/out/$f"; then
    echo "differs: $f"
    status=1
  fi
done
flights=$(ls "$work/fly-a/out"/*-status.txt | wc -l)
if [ $status -eq 0 ]; then
  echo "identical: $count files of $flights flights ($1 vs $2)"
else
  echo "outputs differ ($1 vs $2); kept in $work"
  trap - EXIT
fi
exit $status

#!/usr/bin/env bash
# The times in the mission scripts' comments are the flight's own: every
# timeline entry of a script's comments -- a comment line that starts with a
# time, "#   150 s    the burn ...", or "#   ~3574 s ..." -- names the event
# it dates by a quoted fragment of the printed run ("burn pending"), a log
# line or a HUD snapshot line. Each script is flown with its scenario, and
# the first printed line holding the fragment must fall within 5 s of the
# entry's time. An entry that names no event fails, so no time goes
# unchecked. (Spans, "#   450-1587 s ...", are not entries.)
#
# Usage: comment_times_test.sh HOSTSIM SOURCE_DIR
set -euo pipefail
hostsim=$1
src=$2
tolerance=5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Flown from a folder like the tree's top, as the scripts' paths expect
# (scenarios/..., out/...).
cp -r "$src/scenarios" "$work/scenarios"
mkdir "$work/out"
cd "$work"

# The entries of a script: line number, time, fragment ("" when none), one a
# line, tab-separated. An entry runs on over the comment lines indented
# beneath it.
entries() {
    awk '
        function flush() {
            if (t != "") {
                frag = ""
                if (match(text, /"[^"]+"/)) frag = substr(text, RSTART + 1, RLENGTH - 2)
                print at "\t" t "\t" frag
            }
            t = ""
        }
        /^#[ \t]+~?[0-9]+(\.[0-9]+)?[ \t]+s[ \t][ \t]/ {
            flush()
            at = FNR
            t = $0
            sub(/^#[ \t]+~?/, "", t)
            sub(/[ \t].*/, "", t)
            text = $0
            next
        }
        t != "" && /^#[ \t][ \t][ \t]+/ { more = $0; sub(/^#[ \t]+/, "", more); text = text " " more; next }
        { flush() }
        END { flush() }' "$1"
}

# The printed run as "time<TAB>line": log lines carry their time, HUD
# snapshot lines the time of their snapshot.
timeline() {
    awk '
        /^\[ *[0-9.]+\] / { t = $0; sub(/^\[ */, "", t); sub(/\].*/, "", t); print t "\t" $0; next }
        /^=== HUD of .* at t = / { hud = $0; sub(/.* at t = /, "", hud); sub(/ s.*/, "", hud); next }
        /^ / && hud != "" { print hud "\t" $0 }' "$1"
}

failures=0
checked=0
for mis in scenarios/*.mis; do
    list=$(entries "$mis")
    [ -n "$list" ] || continue
    scn=${mis%.mis}.scn
    [ -f "$scn" ] || { echo "FAIL: $mis has timeline comments but no $scn"; failures=$((failures + 1)); continue; }
    out=$work/out/$(basename "${mis%.mis}").printed
    "$hostsim" run "$scn" --script "$mis" --colour never --log "${out%.printed}.log" >"$out" 2>&1 ||
        { echo "FAIL: $mis did not fly: $(tail -1 "$out")"; failures=$((failures + 1)); continue; }
    timeline "$out" >"$out.timeline"
    while IFS=$'\t' read -r line t frag; do
        checked=$((checked + 1))
        if [ -z "$frag" ]; then
            echo "FAIL: $mis:$line: the entry at $t s names no event (a quoted fragment of the run's output)"
            failures=$((failures + 1))
            continue
        fi
        seen=$(awk -F'\t' -v f="$frag" 'index($2, f) { print $1; exit }' "$out.timeline")
        if [ -z "$seen" ]; then
            echo "FAIL: $mis:$line: \"$frag\" never appears in the flight"
            failures=$((failures + 1))
        elif awk -v a="$t" -v b="$seen" -v tol="$tolerance" 'BEGIN { d = a - b; exit !(d > tol || d < -tol) }'; then
            echo "FAIL: $mis:$line: the comment says $t s, \"$frag\" comes at $seen s"
            failures=$((failures + 1))
        else
            echo "ok: $mis:$line: $t s, \"$frag\" at $seen s"
        fi
    done <<<"$list"
done
[ "$checked" -gt 0 ] || { echo "FAIL: no timeline entry found in any script"; exit 1; }
[ "$failures" -eq 0 ] || { echo "$failures of $checked comment times are off"; exit 1; }
echo "all $checked comment times within $tolerance s of the flight"

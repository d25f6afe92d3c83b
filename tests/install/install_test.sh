#!/usr/bin/env bash
# Builds the Debian package of BUILD_DIR with cpack, unpacks it into a scratch
# root with dpkg -x and checks the installed tree: every file where it
# belongs, run paths relative to the files ($ORIGIN) so the tree needs
# nothing of the build, the version, the man page and the bash completion;
# then flies the default mission from the unpacked files, in an empty folder,
# with a bare environment.
#
# Usage: install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$work/pkg/hostsim_${version}_amd64.deb
[ -f "$deb" ] || fail "no package $(basename "$deb") (made: $(ls "$work/pkg"))"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb -f "$deb" Package Version Depends
dpkg -x "$deb" "$work/root"
usr=$work/root/usr

for f in bin/hostsim lib/libsimhost.so \
         lib/hostsim/modules/libPelmarin.so lib/hostsim/modules/libBrantovelmisar.so \
         share/hostsim/scenarios/default.scn share/hostsim/scenarios/default.mis \
         share/hostsim/report/uPlot.iife.min.js share/hostsim/report/LICENSE.uplot \
         share/hostsim/report/land-110m.json share/hostsim/report/LICENSE.world-atlas \
         share/doc/hostsim/README.md share/man/man1/hostsim.1 share/bash-completion/completions/hostsim; do
    [ -s "$usr/$f" ] || fail "the package holds no /usr/$f"
done
# Every scenario of the source tree is installed.
for s in "$(dirname "$0")"/../../scenarios/*; do
    [ -s "$usr/share/hostsim/scenarios/$(basename "$s")" ] || fail "scenario $(basename "$s") not installed"
done

# Run paths only relative to the file itself.
for f in "$usr/bin/hostsim" "$usr"/lib/hostsim/modules/*.so; do
    rpath=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    case $rpath in
        '$ORIGIN'*) ;;
        *) fail "$(basename "$f") has run path '$rpath', expected one relative to \$ORIGIN" ;;
    esac
    [[ $rpath != *"$build"* ]] || fail "$(basename "$f") looks into the build: $rpath"
done

bare=(env -i PATH=/usr/bin:/bin HOME="$work" LANG=C)
out=$("${bare[@]}" "$usr/bin/hostsim" --version)
[[ $out == "hostsim $version"* ]] || fail "--version printed '$out'"
grep -q '^\.TH HOSTSIM "1"' "$usr/share/man/man1/hostsim.1" || fail "the man page has no .TH line"
grep -q 'hostsim run' "$usr/share/man/man1/hostsim.1" || fail "the man page lacks the run subcommand"

# Bash completion, as bash would ask it: subcommands, then a subcommand's options.
complete_words() {
    "${bare[@]}" PATH="$usr/bin:/usr/bin:/bin" bash -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        _hostsim; printf "%s\n" "${COMPREPLY[@]}"' _ "$usr/share/bash-completion/completions/hostsim" "$@"
}
[ "$(complete_words hostsim r | sort | tr '\n' ' ')" = "report run " ] || fail "hostsim r<Tab>: $(complete_words hostsim r)"
[ "$(complete_words hostsim run --hud- | sort | tr '\n' ' ')" = "--hud-every --hud-size --hud-svg " ] ||
    fail "hostsim run --hud-<Tab>: $(complete_words hostsim run --hud-)"
[ "$(complete_words hostsim run x --colour a | tr '\n' ' ')" = "auto always " ] || fail "--colour a<Tab>"

# The default mission from the installed files, in an empty folder.
mkdir "$work/fly"
cd "$work/fly"
share=$usr/share/hostsim/scenarios
"${bare[@]}" "$usr/bin/hostsim" run "$share/default.scn" --script "$share/default.mis" -q \
    --log default.log --save end.scn --telemetry default.csv >run.txt 2>&1 ||
    { tail -5 run.txt; fail "the default mission failed from the install"; }
grep -q "Module Pelmarin loaded from $usr/lib/hostsim/modules/libPelmarin.so" default.log ||
    fail "the Pelmarin was not loaded from the install: $(grep -m1 'Module Pelmarin' default.log)"
grep -q "Pelmarin-1: event: burn done" default.log || fail "the default mission's burn was not flown"
"${bare[@]}" "$usr/bin/hostsim" report default.csv -o report.html >/dev/null || fail "the report failed"
[ -s report.html ] || fail "no report"
echo "installed package flies the default mission"

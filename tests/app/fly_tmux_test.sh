#!/usr/bin/env bash
# hostsim fly driven as a pilot would, in a terminal that tmux keeps: Alt-C and
# a typed command, Ctrl-Y through the pages, the dV box, a save, and the ways
# out (q, Ctrl-C, SIGTERM), each leaving the terminal as it found it; the
# main-engine keys beside a BURN AT burn and an open burn.
#
# Every check polls the screen until the text appears (or a generous time
# has passed), so the test does not depend on the machine's speed.
#
# Usage: fly_tmux_test.sh HOSTSIM SOURCE_DIR
set -euo pipefail
hostsim=$1
src=$2
command -v tmux >/dev/null || { echo "tmux is not installed (scripts/setup.sh installs it)"; exit 1; }

work=$(mktemp -d)
sock="$work/tmux.sock"
cleanup() {
    tmux -S "$sock" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

t() { tmux -S "$sock" "$@"; }
screen() { t capture-pane -p -t fly; }

# A session of its own keeps the server up between flights: a server left
# with no session exits, and the next flight's client could reach it while it
# is still going away ("server exited unexpectedly").
t -f /dev/null new-session -d -s keep -x 20 -y 5 "sleep 3600"

fail() {
    echo "FAIL: $*"
    echo "--- screen ---"
    screen || true
    exit 1
}

# Waits until the screen shows text (fixed string).
wait_for() {
    local text=$1 deadline=$((SECONDS + 60))
    while ((SECONDS < deadline)); do
        screen | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    fail "never saw: $text"
}

# Waits until the screen shows a line matching an extended regular expression.
wait_re() {
    local re=$1 deadline=$((SECONDS + 60))
    while ((SECONDS < deadline)); do
        screen | grep -qE -- "$re" && return 0
        sleep 0.1
    done
    fail "never saw a match for: $re"
}

# Waits until a file exists and is not empty.
wait_file() {
    local f=$1 deadline=$((SECONDS + 60))
    while ((SECONDS < deadline)); do
        [ -s "$f" ] && return 0
        sleep 0.1
    done
    fail "no $f"
}

# Starts hostsim fly in a fresh session; when it ends, its exit status and
# the terminal settings are written for the checks. start also waits for the HUD.
# launch SCENARIO [OPTIONS...] (scenario name in scenarios/, default pelmarin-orbit)
launch() {
    local scenario=${1:-pelmarin-orbit}
    shift || true
    rm -f "$work/exit" "$work/stty" "$work/pid"
    t -f /dev/null new-session -d -s fly -x 200 -y 50 \
        "sh -c 'echo \$\$ > $work/pid; stty -a > $work/stty.before; exec env LANG=C.UTF-8 $hostsim fly $src/scenarios/$scenario.scn --log $work/fly.log --save $work/saved.scn $*'; \
         echo \$? > $work/exit.tmp; stty -a > $work/stty; mv $work/exit.tmp $work/exit; sleep 600"
}
start() {
    launch "$@"
    wait_for "ENGINE CONTROL [Ctrl-Y]-switch to DAP CONFIG"
}

# The flight ended with status $1 and the terminal is back in its old mode.
expect_exit() {
    wait_file "$work/exit"
    [ "$(cat "$work/exit")" = "$1" ] || fail "exit status $(cat "$work/exit"), expected $1"
    diff <(tr ' ' '\n' < "$work/stty.before" | grep -E '^-?(icanon|echo|isig|ixon|icrnl|opost)$') \
         <(tr ' ' '\n' < "$work/stty" | grep -E '^-?(icanon|echo|isig|ixon|icrnl|opost)$') ||
        fail "terminal modes not restored"
    t kill-session -t fly
}

start
# Alt-C: the command box as a prompt line; the command goes to the interpreter.
t send-keys -t fly M-c
wait_for "Enter configuration parameter: _"
t send-keys -t fly -l "TRACK SUN ON"
wait_for "Enter configuration parameter: TRACK SUN ON_"
t send-keys -t fly Enter
wait_for "{TRACKING SUN}"
wait_for "[Alt-L] - rate DAP ON [PDOT*"

# Ctrl-Y through the three pages and back.
t send-keys -t fly C-y
wait_for "DAP CONFIG [Ctrl-Y]-switch to POWER CONTROL [Alt-C]-command entry"
wait_for "STEADY RATE: 0.200°/s SLOW RATE: 0.050°/s"
wait_for "TVC Pitch +5.0 +0.00 +0.00 -5.000 +5.000"
t send-keys -t fly C-y
wait_for "POWER CONTROL [Ctrl-Y]-switch to ENGINE CONTROL [Alt-C]-command entry"
wait_for "DRAWDOWN SEQUENCE:  Pelmarin-1"
t send-keys -t fly C-y
wait_for "ENGINE CONTROL [Ctrl-Y]-switch to DAP CONFIG"

# Esc typed on its own is the Alt prefix: Esc, then m, is Alt-M.
t send-keys -t fly Escape
wait_for "next key: Alt-..."
t send-keys -t fly m
wait_for "Enter commanded dV (in m/s): _"
t send-keys -t fly -l "1000"
t send-keys -t fly Enter
wait_for "Commanded dV:    1000.00 m/s Ullage burn: 20.0 s"

# Ctrl-X is the Ctrl prefix for keys a terminal cannot send with Ctrl:
# Ctrl-1 switches the autopilot's pitch channel off.
t send-keys -t fly C-x 1
wait_for "[PDOT~"

# Esc before a Ctrl letter is Ctrl-Alt; a key the vessel does not take is named.
t send-keys -t fly Escape C-k
wait_for "Ctrl-Alt-K"
t send-keys -t fly z
wait_for "Z: not taken by Pelmarin-1"

# Time acceleration and pause.
t send-keys -t fly +
wait_for "| x10 |"
t send-keys -t fly -
wait_for "| x1 |"
t send-keys -t fly p
wait_for "| PAUSED |"
t send-keys -t fly Space
wait_for "| x1 | Pelmarin-1"

# The save key writes the state; q quits.
t send-keys -t fly w
wait_for "saved the state to $work/saved.scn"
grep -q "TRACK SUN" "$work/saved.scn" || fail "the saved state does not track the Sun"
t send-keys -t fly q
expect_exit 0

# A hand-flown flight records itself: telemetry as hostsim run writes it,
# and the pilot's keys and commands in the log at their simulated times, so
# it gets a report.
start pelmarin-orbit --telemetry $work/fly.csv --every 1 --telemetry-pointing
t send-keys -t fly M-c
wait_for "Enter configuration parameter: _"
t send-keys -t fly -l "TRACK SUN ON"
t send-keys -t fly Enter
wait_for "{TRACKING SUN}"
t send-keys -t fly +
wait_for "| x10 |"
wait_for "t = 3"
t send-keys -t fly q
expect_exit 0
grep -Eq '^\[ *[0-9.]+\] hostsim fly: key Alt-C on Pelmarin-1 \(consumed\)$' "$work/fly.log" ||
    fail "no timed Alt-C in the log: $(cat "$work/fly.log")"
grep -Eq "^\[ *[0-9.]+\] hostsim fly: type 'TRACK SUN ON' into " "$work/fly.log" || fail "no typed command in the log"
grep -Eq '^\[ *[0-9.]+\] hostsim fly: time acceleration 10$' "$work/fly.log" || fail "no time acceleration in the log"
head -1 "$work/fly.csv" | grep -q '^time_s,mjd,vessel,.*,track$' || fail "no telemetry header: $(head -1 "$work/fly.csv")"
[ "$(grep -c ',Pelmarin-1,' "$work/fly.csv")" -ge 3 ] || fail "fewer than 3 telemetry rows of Pelmarin-1"
grep -q ',SUN$' "$work/fly.csv" || fail "the telemetry never says the Sun is tracked"
"$hostsim" report "$work/fly.csv" --events "$work/fly.log" -o "$work/fly.html" > "$work/report.out" 2>&1 ||
    fail "no report: $(cat "$work/report.out")"
grep -q "hostsim fly: type 'TRACK SUN ON'" "$work/fly.html" || fail "the report does not list the typed command"

# The throttle starts a burn whose dV was set with Alt-M: ] raises the main
# engines, the ullage burn begins; once the engines run, the burn monitor
# holds the time acceleration at 10 and the status line says so.
start
t send-keys -t fly M-m
wait_for "Enter commanded dV (in m/s): _"
t send-keys -t fly -l "100"
t send-keys -t fly Enter
wait_for "Commanded dV:     100.00 m/s"
t send-keys -t fly ]
wait_for "main engines 10 %"
wait_for "Ullage burn"
t send-keys -t fly +
wait_for "| x10 |"
wait_for "Startup initiated"
t send-keys -t fly +
wait_for "x100 asked, held at x10 by Pelmarin-1: engines running (the burn monitor caps it at 10)"
# The side panel shows the thrust the reactors make, not the lever's level.
wait_re "thrust [1-9][0-9]*\.[0-9] kN  main level"
# The keypad's * is the host's cut-off key: the level goes to 0, and the
# status line says the burn, once begun, follows the reactors alone.
t send-keys -t fly KP*
wait_for "main engines 0 %; the burn follows the reactors' own sequence: Ctrl-K shuts them down"
# h lists the vessel's keys with the host's.
t send-keys -t fly h
wait_for "main engines +10 % / -10 %"
wait_for "Keys of a Pelmarin (free flight):"
wait_for "Ctrl-K      shut the engines down"
# Quitting while the engines run asks once; q again quits.
t send-keys -t fly q
wait_for "the engines of Pelmarin-1 are running: q again quits"
t send-keys -t fly q
expect_exit 0

# ] with no dV set starts an open burn: said on the status line and in the
# log before the ullage begins.
start
t send-keys -t fly ]
wait_for "main engines 10 %; open burn, no dV set: the engines run until Ctrl-K or fuel low"
wait_for "Ullage burn"
open_at=$(grep -n "open burn, no dV set" "$work/fly.log" | head -1 | cut -d: -f1)
ullage_at=$(grep -n "ullage start" "$work/fly.log" | head -1 | cut -d: -f1)
[ -n "$open_at" ] && [ -n "$ullage_at" ] && [ "$open_at" -lt "$ullage_at" ] ||
    fail "the log does not announce the open burn before the ullage"
# Any other key answers the quit question with no.
t send-keys -t fly q
wait_for "q again quits"
t send-keys -t fly p
wait_for "| PAUSED |"
t send-keys -t fly q
wait_for "q again quits"
t send-keys -t fly C-c
expect_exit 130

# A burn set with BURN AT flies itself: the main-engine keys refuse while it
# is pending and while it flies, and the status line names the cap actually
# in force -- the autopilot's x10 before the ullage, the burn's own x1 after.
printf '0 key ALT+C\n+0 type BURN AT 51982.003009259 FOR DV 5 PROGRADE\n+0 key ALT+L\n' > "$work/burnat.mis"
start pelmarin-orbit --script "$work/burnat.mis"
wait_for "burn turn begun"
t send-keys -t fly ]
wait_for "main engines: refused, a BURN AT burn is pending and starts itself (Ctrl-K cancels it)"
t send-keys -t fly +
wait_for "| x10 |"
t send-keys -t fly +
wait_for "x100 asked, held at x10 by Pelmarin-1: autopilot on (it caps it at 10)"
wait_for "x100 asked, held at x1 by Pelmarin-1: its BURN AT burn flies at x1"
t send-keys -t fly ]
wait_for "main engines: refused, the BURN AT burn is flying and cuts itself off (Ctrl-K shuts it down)"
grep -q "ullage start" "$work/fly.log" || fail "the burn's ullage never began"
if grep -q "burn cancelled" "$work/fly.log"; then fail "the burn was cancelled"; fi
t send-keys -t fly q
wait_for "the engines of Pelmarin-1 are running: q again quits"
t send-keys -t fly C-c
expect_exit 130

# Tab moves the focus through the stack: the tank's own page, then back.
start pelmarin-two-tanks
t send-keys -t fly Tab
wait_for "| x1 | Tank-1"
wait_for "[Ctrl-K]-shutdown [Alt-M]-required dV [Alt-123]-toggle engine TVC"
t send-keys -t fly Tab Tab
wait_for "| x1 | Pelmarin-1"
t send-keys -t fly q
expect_exit 0

# A mission script acts alongside the pilot: its Ctrl-Y turns the page.
printf '0 focus Pelmarin-1\n1 key CTRL+Y\n' > "$work/pages.mis"
start pelmarin-orbit --script "$work/pages.mis"
wait_for "DAP CONFIG [Ctrl-Y]-switch to POWER CONTROL"
t send-keys -t fly q
expect_exit 0

# The script is checked as hostsim run checks it: a key after the focused
# vessel is deleted stops the flight before it starts...
printf '0 delete Pelmarin-1\n1 key CTRL+Y\n' > "$work/lost.mis"
launch pelmarin-orbit --script "$work/lost.mis"
wait_for "lost.mis:2: key: no vessel has the focus: 'Pelmarin-1' was deleted at"
expect_exit 1
# ...and an undock of a free port stops it when it falls due.
printf '0.5 undock Pelmarin-1 0\n' > "$work/undock.mis"
launch pelmarin-orbit --script "$work/undock.mis"
wait_for "undock.mis:1: undock: nothing is docked at port 0 of 'Pelmarin-1'"
expect_exit 1

# Ctrl-C quits at once with the status of an interrupt, as the key list says.
start
t send-keys -t fly C-c
expect_exit 130

# SIGTERM ends the flight between frames, status 130.
start
kill -TERM "$(cat "$work/pid")"
expect_exit 130

# Every other signal that would end the process gives the terminal back
# too, and the status a shell gives a process the signal ended: 128 + N.
for sig in QUIT USR1 PIPE ALRM XCPU; do
    start
    kill -"$sig" "$(cat "$work/pid")"
    expect_exit $((128 + $(kill -l "$sig")))
done

# A paste into the box (the terminal's paste marks, as tmux sends them with
# -p): its first line is the entry, the rest is dropped with a note and never
# read as keys -- the q of the second line would quit.
start
t send-keys -t fly M-c
wait_for "Enter configuration parameter: _"
t set-buffer $'track sun on\ntrack quat 1 0 0 0\n'
t paste-buffer -p -t fly
wait_for "entered 'track sun on'; paste: 18 characters after the first line dropped"
wait_for "{TRACKING SUN}"
# A paste with no box open is not keys either.
t set-buffer 'q'
t paste-buffer -p -t fly
wait_for "paste ignored: no input box is open"
# Tab, a non-ASCII character and text past what the box holds are refused,
# each with a note, and what fits is kept.
t send-keys -t fly M-c
wait_for "Enter configuration parameter: _"
t send-keys -t fly Tab
wait_for "Tab is not taken: the box holds printable ASCII text only"
t set-buffer "$(printf 'x%.0s' $(seq 1030))"$'\t\xc3\xa9'
t paste-buffer -p -t fly
wait_for "paste: 2 characters not taken (Tab, control or not ASCII), 7 characters past the 1023 the box holds not taken"
wait_for "xxxxxxxxxxxxxxxxxxxx_"
t send-keys -t fly Escape
wait_for "input cancelled"
# Keys sent without paste marks in one burst with the Enter: the rest of
# the burst is dropped too.
t send-keys -t fly M-c
wait_for "Enter configuration parameter: _"
t send-keys -t fly -l $'track sun off\nq quit'
wait_for "entered 'track sun off'; 6 characters that came with the Enter dropped"
# Still flying: the keys act again.
t send-keys -t fly p
wait_for "| PAUSED |"
t send-keys -t fly q
expect_exit 0

# An output that is an input is refused before anything is written: here
# the script's save names the script itself.
printf '1 save %s\n' "$work/self.mis" > "$work/self.mis"
cp "$work/self.mis" "$work/self.mis.before"
launch pelmarin-orbit --script "$work/self.mis"
wait_for "is the same file as the script"
expect_exit 1
cmp -s "$work/self.mis" "$work/self.mis.before" || fail "the script was changed"

echo "fly under tmux: all checks passed"

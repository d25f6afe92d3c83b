#!/usr/bin/env bash
# Checks the README and the reference in docs/ against the tree.
#
#   readme_test.sh MODE SOURCE_DIR BUILD_DIR
#
# ReadmeCommandsWork: every command shown in a code block of the README
#   (a line starting "build/app/hostsim " or "bash scripts/", with its "\"
#   continuations) works right after "bash scripts/run.sh" on a clean clone.
#   They run in order in a temporary folder holding a copy of scenarios/ and
#   a link "build" to BUILD_DIR, so nothing in the tree is written. Rules:
#   - "bash scripts/run.sh" itself is not run (it would set up and build from
#     inside the build); its own hostsim lines are, first, as run.sh runs
#     them, and its build line must name the module of every vessel class the
#     example scenarios use.
#   - test.sh, bench.sh, fuzz.sh and setup.sh are not run: they install
#     packages, build folders of their own or run the whole suite. They must
#     exist and parse (bash -n).
#   - "hostsim fly" needs a terminal and a pilot (FlyTmux flies it), and a
#     line with [optional parts] is a synopsis: neither is run, but the files
#     they name must exist.
#   Each command that runs must exit 0, and every file it names after --save,
#   --log, --telemetry, --hud-svg, -o/--output or tee must exist and hold
#   something; a save must load again, and a log must hold no error a module
#   let out of a callback ("Exception in ..."). The README's scenario table must list
#   exactly the scenarios in scenarios/.
# EveryExampleFlies: every scenario of that table flies with its mission
#   script to the end.
# ReferenceCoversCode: every command word of the interpreter and every
#   scenario key of both vessels is in docs/, and every local link of the
#   README and of docs/ leads to a file.
set -euo pipefail
mode=$1
src=$(cd "$2" && pwd)
bin=$(cd "$3" && pwd)
readme=$src/README.md

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The commands of the README's code blocks (indented by four blanks or
# fenced), one a line, continuations joined.
readme_commands() {
  awk '
    /^```/ { fenced = !fenced; next }
    {
      line = $0
      if (!fenced && line !~ /^    /) { pending = ""; next }
      sub(/^[ \t]+/, "", line)
      if (pending != "") { line = pending " " line; pending = "" }
      else if (line !~ /^(build\/app\/hostsim |bash scripts\/)/) next
      if (line ~ /\\$/) { sub(/[ \t]*\\$/, "", line); pending = line; next }
      print line
    }' "$1"
}

# The hostsim lines of run.sh, as it runs them (its terminal-only colour and
# pass-through arguments left out).
runsh_hostsim_lines() {
  readme_commands_from_script "$src/scripts/run.sh" | sed -e 's/"\${colour\[@\]}"//' -e 's/"\$@"//'
}
readme_commands_from_script() {
  awk '
    {
      line = $0
      sub(/^[ \t]+/, "", line)
      if (pending != "") { line = pending " " line; pending = "" }
      else if (line !~ /^build\/app\/hostsim /) next
      if (line ~ /\\$/) { sub(/[ \t]*\\$/, "", line); pending = line; next }
      print line
    }' "$1"
}

# The names in the first column of the README's scenario table.
table_scenarios() {
  awk '
    /^\| Scenario \| What it shows \|/ { intable = 1; next }
    intable && /^\|---/ { next }
    intable && /^\|/ { split($0, cell, "|"); name = cell[2]; gsub(/[ `]/, "", name); print name; next }
    intable { exit }' "$readme"
}

# Every word of a command, one a line, quotes removed (the commands shown hold
# no quoted blanks in file names).
words() { tr -s ' ' '\n' <<<"$1" | tr -d '"'"'"; }

# The files a command writes.
outputs_of() {
  local prev="" w
  while read -r w; do
    case $prev in
      --save | --log | --telemetry | --hud-svg | -o | --output | tee) echo "$w" ;;
    esac
    prev=$w
  done < <(words "$1")
}

# The files a command reads that lie in the tree: scenarios, scripts.
inputs_of() { words "$1" | grep -E '^scenarios/' || true; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src/scenarios" "$work/scenarios"
ln -s "$bin" "$work/build"
mkdir "$work/out"  # run.sh makes it
cd "$work"

run_command() {
  local cmd=$1 out
  echo "--- $cmd"
  local status=0
  bash -c "set -o pipefail; $cmd" </dev/null >"$work/last-output.txt" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    fail "'$cmd' exited with status $status (its last lines below)"
    tail -5 "$work/last-output.txt" >&2
    return
  fi
  while read -r out; do
    [ -s "$out" ] || fail "'$cmd' left no '$out'"
    # A module that lets an error out of a callback is a broken example.
    case $out in
      *.log) if grep -Eq '^(\[ *[-0-9.]+\] )?Exception in ' "$out"; then
               fail "'$cmd': $(grep -Em1 '^(\[ *[-0-9.]+\] )?Exception in ' "$out")"; fi ;;
    esac
  done < <(outputs_of "$cmd")
  local prev="" w
  while read -r w; do
    if [ "$prev" = --save ] && [ -s "$w" ]; then
      build/app/hostsim run "$w" --until 0 -q --log "$work/reload.log" </dev/null >/dev/null 2>&1 ||
        fail "the save '$w' of '$cmd' does not load again"
    fi
    prev=$w
  done < <(words "$cmd")
}

case $mode in
ReadmeCommandsWork)
  mapfile -t commands < <(readme_commands "$readme")
  # (No grep -q on a pipe: its early exit would fail the pipe under pipefail.)
  shows_runsh=0
  for cmd in "${commands[@]}"; do [ "$cmd" = "bash scripts/run.sh" ] && shows_runsh=1; done
  [ "$shows_runsh" = 1 ] || fail "the README shows no 'bash scripts/run.sh'"
  ran=0
  for cmd in "${commands[@]}"; do
    cmd=${cmd%%  #*}  # a comment after the command
    case $cmd in
      "bash scripts/run.sh"*)
        # What run.sh builds must cover every class of the examples.
        build_line=$(grep -E '^cmake --build .* --target ' "$src/scripts/run.sh" || true)
        for cls in $(grep -hoE '^[^ #][^:]*:[A-Za-z0-9_]+$' "$src"/scenarios/*.scn | sed 's/.*://' | sort -u); do
          grep -qw -- "$cls" <<<"$build_line" || fail "scripts/run.sh does not build the module $cls"
        done
        while read -r line; do
          run_command "$line"
          ran=$((ran + 1))
        done < <(runsh_hostsim_lines)
        ;;
      "bash scripts/"*)
        script=$(words "$cmd" | sed -n 2p)
        case $(basename "$script") in
          test.sh | bench.sh | fuzz.sh | setup.sh) bash -n "$src/$script" || fail "$script does not parse" ;;
          *) fail "'$cmd': no rule says how to check $script" ;;
        esac
        ;;
      *" fly "* | *"["*)
        while read -r f; do [ -e "$f" ] || fail "'$cmd' names '$f', which does not exist"; done < <(inputs_of "$cmd")
        ;;
      *)
        run_command "$cmd"
        ran=$((ran + 1))
        ;;
    esac
  done
  [ "$ran" -gt 0 ] || fail "no README command was run"
  # The scenario table lists every example, and only those.
  diff <(table_scenarios | sort) <(ls "$src"/scenarios/*.scn | xargs -n1 basename | sed 's/\.scn$//' | sort) ||
    fail "the README's scenario table (<) and scenarios/*.scn (>) differ"
  ;;
EveryExampleFlies)
  mapfile -t names < <(table_scenarios)
  [ "${#names[@]}" -gt 0 ] || fail "no scenario table in the README"
  for n in "${names[@]}"; do
    [ -f "scenarios/$n.mis" ] || { fail "scenarios/$n.scn has no mission script scenarios/$n.mis"; continue; }
    run_command "build/app/hostsim run scenarios/$n.scn --script scenarios/$n.mis --quiet --log out/$n.log"
  done
  ;;
ReferenceCoversCode)
  docs=$src/docs
  # Every command word the interpreter knows, as written in its comparisons
  # (if the interpreter comes to spell them otherwise, this must follow).
  mapfile -t cwords < <(grep -oE 'Starts\(s, "[^"]+"' "$src/core/commands/interpreter.cpp" | sed -E 's/.*"(.*)"/\1/' | sort -u)
  [ "${#cwords[@]}" -gt 0 ] || fail "found no command words in core/commands/interpreter.cpp"
  for word in "${cwords[@]}"; do
    grep -qF "\`$word" "$docs/commands.md" || fail "docs/commands.md does not give the command $word"
  done
  # Every scenario key of both vessels.
  mapfile -t keys < <(grep -ohE 'Matches(Scenario)?Key\(line, "[^"]+"' "$src/core/vessel/scenario_state.cpp" "$src/tank/scenario.cpp" |
    sed -E 's/.*"(.*)"/\1/' | sort -u)
  [ "${#keys[@]}" -gt 0 ] || fail "found no scenario keys in the vessels' scenario readers"
  for key in "${keys[@]}"; do
    grep -qF "\`$key" "$docs/scenario-keys.md" || fail "docs/scenario-keys.md does not give the scenario key $key"
  done
  # Local links lead to files.
  for page in "$readme" "$docs"/*.md; do
    while read -r target; do
      [ -e "$(dirname "$page")/$target" ] || fail "$(basename "$page") links to '$target', which does not exist"
    done < <(grep -oE '\]\([^)#:]+[^)]*\)' "$page" | sed -E 's/^\]\(([^)#]*).*/\1/' | grep -v '^$' || true)
  done
  ;;
*)
  echo "unknown mode $mode" >&2
  exit 2
  ;;
esac

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all checks passed"

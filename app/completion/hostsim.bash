# Bash completion for hostsim: its subcommands and each one's options, read
# from the program's own help when asked (so they never drift from it), the
# values of the options that take a fixed set, and files elsewhere: scenarios
# (*.scn) for run and fly, mission scripts (*.mis) after --script, telemetry
# (*.csv) for report.

# The words in the first column of a help section's option lines.
_hostsim_options() {
    "$@" --help 2>/dev/null | awk '/^  -/ { n = split($1, f, ","); for (i = 1; i <= n; i++) print f[i] }'
}

# Files matching a pattern, and folders to reach them.
_hostsim_files() {
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -X "!$1" -- "$cur") $(compgen -d -- "$cur"))
}

_hostsim() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} prog=${COMP_WORDS[0]}
    local subs sub="" i
    subs=$("$prog" --help 2>/dev/null | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }' | tr '\n' ' ')
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ " $subs " == *" ${COMP_WORDS[i]} "* ]]; then
            sub=${COMP_WORDS[i]}
            break
        fi
    done
    if [[ -z $sub ]]; then
        COMPREPLY=($(compgen -W "$subs $(_hostsim_options "$prog")" -- "$cur"))
        return
    fi
    case $prev in
        --colour | --color) COMPREPLY=($(compgen -W "auto always never" -- "$cur")); return ;;
        --modules) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --script) _hostsim_files '*.mis'; return ;;
        --events) _hostsim_files '*.txt'; return ;;
        --save | --log | --telemetry | --hud-svg | -o | --output)
            compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --until | --dt | --accel | --every | --hud-every | --hud-size | --progress-after | --hud | \
            --vessel | --title | --telemetry-state)
            return ;;  # a number or a name: nothing to offer
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_hostsim_options "$prog" "$sub")" -- "$cur"))
        return
    fi
    case $sub in
        run | fly) _hostsim_files '*.scn' ;;
        report) _hostsim_files '*.csv' ;;
    esac
}
complete -F _hostsim hostsim

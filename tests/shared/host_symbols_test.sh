#!/usr/bin/env bash
# Lists the host symbols each vessel module needs (its undefined dynamic
# symbols that the host library defines, demangled) and fails on any that is
# not on the allowed list. A weak reference is an optional feature: the module
# loads in a host without it, so it is listed but allowed. Fails too on a
# module with thread-local storage: modules keep no per-process state, and a
# dlopen'ed module's TLS block is what LeakSanitizer (GCC 12) can misread.
# Usage: host_symbols_test.sh HOST_LIBRARY ALLOWED_LIST MODULE...
set -euo pipefail
host=$1 allowed=$2
shift 2

mapfile -t patterns < <(grep -v -e '^#' -e '^[[:space:]]*$' "$allowed")
defined=$(nm -D --defined-only "$host" | awk '{print $NF}' | sort -u)

# The operation's name: the demangled symbol without its arguments and
# without the vessel class it is a method of.
operation() {
  local name=${1%%(*}
  case $name in
    VESSEL::* | VESSEL2::* | VESSEL3::*) name=${name#*::} ;;
  esac
  printf '%s' "$name"
}

allowed_name() {
  local p
  for p in "${patterns[@]}"; do
    # shellcheck disable=SC2053  # the list's lines are glob patterns
    [[ $1 == $p ]] && return 0
  done
  return 1
}

status=0
for module in "$@"; do
  echo "== $(basename "$module")"
  if readelf -lW "$module" | grep -qE '^[[:space:]]+TLS[[:space:]]'; then
    echo "THREAD-LOCAL STORAGE (a TLS segment)"
    status=1
  fi
  while read -r kind symbol; do
    grep -qxF "$symbol" <<<"$defined" || continue
    pretty=$(c++filt "$symbol")
    op=$(operation "$pretty")
    if [ "$kind" = w ]; then
      echo "optional  $pretty"
    elif allowed_name "$op"; then
      echo "listed    $pretty"
    else
      echo "NOT LISTED $pretty"
      status=1
    fi
  done < <(nm -D --undefined-only "$module" | awk '{print $(NF-1), $NF}' | sort -u -k2)
done
[ "$status" -eq 0 ] || echo "A module calls host operations that are not on $allowed"
exit "$status"

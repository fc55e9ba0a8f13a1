#!/usr/bin/env bash
# Runs a Windows program under Wine with the build's own prefix.
#   KORTAB_WINEPREFIX  the prefix (default: a wine-prefix folder beside the program's build tree)
# The loader follows the program's architecture: wine for 32-bit x86 programs
# (a 32-bit prefix runs nothing else), wine64 for x64 ones.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-loader.sh"
wine=$(wine_loader "$(pe_architecture "${1:-}")") || {
  echo "wine-run: no Wine loader for ${1:-the program} (install wine64, and wine32:i386 for 32-bit programs)" >&2
  exit 127
}
export WINEPREFIX="${KORTAB_WINEPREFIX:-${WINEPREFIX:-$PWD/wine-prefix}}"
export WINEDEBUG="${WINEDEBUG:--all,err+module}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# A program that the server ends (wineserver -k, or the server itself ending)
# exits with status 1 without a word: say so when it happens.
server=$(wine_server_pid)
program=${1:-}
report_server_end() {
  local status=$1
  if [ "$status" -ne 0 ] && [ -n "$server" ] && [ "$(wine_server_pid)" != "$server" ]; then
    echo "wine-run: the Wine server of $WINEPREFIX (process $server) ended while $program ran;" \
         "Wine ended the program with it (exit status $status)" >&2
  fi
}

# Under a busy machine Wine has now and then ended a program with status 1
# before it wrote a byte, with the server still there. Every program the
# tests run writes something when it fails (kortab a message on stderr, a
# test program its report), so a failure with no output at all is Wine's: the
# program runs once more, the prefix's log and stderr say so, and the second
# run's output and status are what the caller gets. This needs the output
# held until the program ends, so it applies only where both streams go to a
# pipe or a file, where standard input cannot have been consumed (not a pipe
# or a file), and where a folder for it can be made: elsewhere the program
# runs once, straight on the streams.
holdable() { [ -p "$1" ] || [ -f "$1" ]; }
held=""
if holdable /dev/fd/1 && holdable /dev/fd/2 && ! holdable /dev/fd/0; then
  held=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX" 2>/dev/null) || held=""
fi
if [ -z "$held" ]; then
  status=0
  "$wine" "$@" || status=$?
  report_server_end "$status"
  exit "$status"
fi

child=""
# An interrupted run (a timeout, say) still hands on what the program wrote.
hand_on() {
  cat "$held/out" 2>/dev/null || true
  if [ -e "$held/err" ]; then cat "$held/err" >&2 2>/dev/null || true; fi
  rm -rf "$held"
}
on_signal() {
  if [ -n "$child" ]; then kill -TERM "$child" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  hand_on
  exit "$1"
}
trap 'on_signal 143' TERM
trap 'on_signal 130' INT
trap 'on_signal 129' HUP

# run_held: one run, its output in $held (one file when both streams are one).
run_held() {
  rm -f "$held/out" "$held/err"
  status=0
  if [ /dev/fd/1 -ef /dev/fd/2 ]; then
    "$wine" "$@" >"$held/out" 2>&1 </dev/fd/0 &
  else
    "$wine" "$@" >"$held/out" 2>"$held/err" </dev/fd/0 &
  fi
  child=$!
  wait "$child" || status=$?
  child=""
}

run_held "$@"
if [ "$status" -ne 0 ] && [ ! -s "$held/out" ] && [ ! -s "$held/err" ]; then
  first=$status
  report_server_end "$first"
  run_held "$@"
  note="wine-run: $(basename "$program") exited with status $first before writing anything; it ran once more and exited with status $status"
  echo "$(date -u +%FT%TZ) $note (${*})" >>"$WINEPREFIX.log" 2>/dev/null || true
  echo "$note" >&2
fi
report_server_end "$status"
hand_on
exit "$status"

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
status=0
"$wine" "$@" || status=$?
if [ "$status" -ne 0 ] && [ -n "$server" ] && [ "$(wine_server_pid)" != "$server" ]; then
  echo "wine-run: the Wine server of $WINEPREFIX (process $server) ended while $1 ran;" \
       "Wine ended the program with it (exit status $status)" >&2
fi
exit "$status"

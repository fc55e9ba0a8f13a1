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
exec "$wine" "$@"

#!/usr/bin/env bash
# Runs a Windows program under Wine with the build's own prefix.
#   KORTAB_WINEPREFIX  the prefix (default: a wine-prefix folder beside the program's build tree)
set -euo pipefail
wine=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then wine=$candidate; break; fi
done
if [ -z "$wine" ]; then
  echo "wine-run: no Wine found (install wine64)" >&2
  exit 127
fi
export WINEPREFIX="${KORTAB_WINEPREFIX:-${WINEPREFIX:-$PWD/wine-prefix}}"
export WINEDEBUG="${WINEDEBUG:--all,err+module}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec "$wine" "$@"

#!/usr/bin/env bash
# Boots or stops the Wine prefix that the Windows tests share.
#   wine-prefix.sh start PREFIX   create/boot the prefix and keep its server running
#   wine-prefix.sh stop PREFIX    end the server and every Wine process of the prefix
# Wine's background processes inherit the pipes of whoever starts them, so they
# are started here with every stream on /dev/null, and the tests that follow
# attach to the running server instead of starting their own.
set -euo pipefail
action=$1
export WINEPREFIX=$2
case "$WINEPREFIX" in /*) ;; *) WINEPREFIX=$PWD/$WINEPREFIX ;; esac
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
bin=/usr/lib/wine
[ -x "$bin/wineserver" ] || bin=$(dirname "$(command -v wineserver)")
case "$action" in
  start)
    mkdir -p "$WINEPREFIX"
    # A server left over from an interrupted run would refuse a second -p.
    "$bin/wineserver" -k </dev/null >/dev/null 2>&1 || true
    "$bin/wineserver" -p </dev/null >/dev/null 2>&1
    "$bin/wine64" wineboot -i </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    "$bin/wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: wine-prefix.sh start|stop PREFIX" >&2
    exit 2
    ;;
esac

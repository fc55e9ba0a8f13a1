#!/usr/bin/env bash
# Boots or stops the Wine prefix that the Windows tests share.
#   wine-prefix.sh start PREFIX [win32|win64]   create/boot the prefix and keep its server running
#   wine-prefix.sh stop PREFIX                  end the server and every Wine process of the prefix
# A win64 prefix (the default) runs x64 programs and, as 64-bit Windows does,
# 32-bit ones; a win32 prefix is a 32-bit Windows, which only 32-bit Wine boots.
# Wine's background processes inherit the pipes of whoever starts them, so they
# are started here with every stream on a file (PREFIX.log, shown when the
# boot fails) instead of the caller's, and the tests that follow attach to the
# running server instead of starting their own.
#
# A new prefix is made in a session of its own, which ends only when every
# process the first boot started (the setup, the services, the desktop) has
# exited and the server has written the registry out: a prefix made under the
# tests' server would still be settling while the first tests start. The
# tests' server then boots from the finished prefix, and a first program must
# run and answer before start returns.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-loader.sh"
action=$1
export WINEPREFIX=$2
case "$WINEPREFIX" in /*) ;; *) WINEPREFIX=$PWD/$WINEPREFIX ;; esac
export WINEARCH=${3:-win64}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
bin=/usr/lib/wine
[ -x "$bin/wineserver" ] || bin=$(dirname "$(command -v wineserver)")
case "$action" in
  start)
    wine=$(wine_loader "$WINEARCH") || { echo "wine-prefix: no Wine loader for $WINEARCH" >&2; exit 1; }
    # A prefix of the other architecture would not boot, and the programs that
    # follow would start servers of their own on the tests' pipes.
    if [ -f "$WINEPREFIX/system.reg" ] && ! grep -q "^#arch=$WINEARCH\$" "$WINEPREFIX/system.reg"; then
      echo "wine-prefix: $WINEPREFIX is not a $WINEARCH prefix; remove it to have it made again" >&2
      exit 1
    fi
    mkdir -p "$WINEPREFIX"
    log="$WINEPREFIX.log"
    : >"$log"
    # A server left over from an interrupted run would refuse a second -p.
    "$bin/wineserver" -k </dev/null >/dev/null 2>&1 || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot -i </dev/null >>"$log" 2>&1 || true
      "$bin/wineserver" -w </dev/null >>"$log" 2>&1 || true
      if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wine-prefix: Wine did not make the prefix $WINEPREFIX; it said:" >&2
        cat "$log" >&2
        exit 1
      fi
    fi
    "$bin/wineserver" -p </dev/null >>"$log" 2>&1
    "$wine" wineboot -i </dev/null >>"$log" 2>&1 || true
    # The first program of the session: Wine's own command interpreter.
    "$wine" cmd /c echo ready </dev/null >"$WINEPREFIX.answer" 2>>"$log" || true
    answer=$(tr -d '\r' <"$WINEPREFIX.answer")
    if [ "$answer" != ready ]; then
      echo "wine-prefix: the booted prefix $WINEPREFIX runs no program (cmd answered '$answer'); Wine said:" >&2
      cat "$log" >&2
      exit 1
    fi
    ;;
  stop)
    "$bin/wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: wine-prefix.sh start PREFIX [win32|win64] | stop PREFIX" >&2
    exit 2
    ;;
esac

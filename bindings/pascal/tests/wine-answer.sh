#!/usr/bin/env bash
# Runs a Windows build of the cross-check's answer program under Wine, with
# the dictionary that the cross-check gives the Linux programs: WINDIR names a
# Linux folder that holds DICO-FR.KOR or not. The DLL finds its file in the
# coffre folder of the prefix's common application-data folder, so the file is
# put there (or none is) before the program starts.
#   KORTAB_WINEPREFIX=PREFIX wine-answer.sh PROGRAM.exe
set -euo pipefail
coffre="$KORTAB_WINEPREFIX/drive_c/ProgramData/velmora/qem/coffre"
rm -rf "$coffre"
if [ -f "$WINDIR/DICO-FR.KOR" ]; then
  mkdir -p "$coffre"
  cp "$WINDIR/DICO-FR.KOR" "$coffre/"
fi
unset WINDIR
exec "$(dirname "$0")/../../../cmake/wine/wine-run.sh" "$@" 2>/dev/null

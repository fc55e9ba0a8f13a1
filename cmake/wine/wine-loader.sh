# Which Wine loader runs what; sourced by wine-run.sh and wine-prefix.sh.

# pe_architecture FILE: win32 for a 32-bit x86 program, win64 for an x64 one,
# nothing for a file that is not a Windows program (a Wine builtin such as
# wineboot, which either loader runs).
pe_architecture() {
  local file=$1 header machine
  [ -f "$file" ] || return 0
  [ "$(head -c 2 "$file" 2>/dev/null)" = MZ ] || return 0
  header=$(od -An -t u4 -j 60 -N 4 "$file" | tr -d ' ')
  [ -n "$header" ] || return 0
  machine=$(od -An -t x2 -j $((header + 4)) -N 2 "$file" | tr -d ' ')
  case "$machine" in
    014c) echo win32 ;;
    8664) echo win64 ;;
  esac
}

# wine_loader [win32|win64]: the path of the loader for that architecture
# (win64 when none is given); fails when it is not installed.
wine_loader() {
  local name=wine64 candidate
  [ "${1:-win64}" = win32 ] && name=wine
  for candidate in "/usr/lib/wine/$name" "$(command -v "$name" || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

# wine_server_pid: the process id of the server of WINEPREFIX, or nothing when
# none runs. Debian's Wine names the server's folder (under TMPDIR or /tmp) in
# WINEPREFIX/wineserver; the server works in a folder of its own there.
wine_server_pid() {
  local name pid folder
  name=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) || return 0
  [ -n "$name" ] || return 0
  folder="${TMPDIR:-/tmp}/$name/"
  for pid in $(pgrep wineserver 2>/dev/null); do
    case "$(readlink "/proc/$pid/cwd" 2>/dev/null)/" in
      "$folder"*) echo "$pid"; return 0 ;;
    esac
  done
}

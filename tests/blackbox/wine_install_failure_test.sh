#!/usr/bin/env bash
# A failed install leaves what clients get exactly as it was, under Wine: a
# client reads the Windows folder's DICO-FR.KOR (status 0) while the coffre
# folders under C:\ProgramData are missing; install then fails on a full
# file system (a small tmpfs over the prefix's ProgramData), on a write
# refused half way (a file size limit) and under SIGKILL at random moments.
# Afterwards the folders it created are gone and the client still gets the
# Windows folder's file, or the new file once installed; the one exception is
# a kill between creating the coffre folder and writing the file, which
# leaves an empty coffre that where names. Needs root (mounts). The prefix is
# wine_file_source's (never both at once), booted here inside a mount
# namespace of this test's own so that its server sees the same mounts; the
# files laid out are removed at the end.
#   wine_install_failure_test.sh BUILD_DIR SOURCE_DIR [win32|win64]
set -uo pipefail
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
  echo "wine_install_failure_test: needs root and unshare; skipped"
  exit 77
fi
if [ -z "${KORTAB_TEST_NAMESPACE:-}" ]; then
  exec unshare --mount --propagation private env KORTAB_TEST_NAMESPACE=1 bash "$0" "$@"
fi
build=$1
source=$2
arch=${3:-win64}
work="$build/wine-install-$arch-work"

# The files laid out in the prefix, removed before it stops.
# shellcheck disable=SC2317 # called when the script exits
remove_laid_out_files() { rm -rf "$common/velmora" "$windows/DICO-FR.KOR"; }
. "$source/cmake/wine/wine-file-source-prefix.sh"
boot_file_source_prefix "$build" "$arch" remove_laid_out_files
rm -rf "$work" && mkdir -p "$work"
cd "$work" || exit 1
client=("$source/cmake/wine/wine-run.sh" "$build/kortab.exe")
. "$source/tests/support/cli_helpers.sh"

coffre='C:\ProgramData\velmora\qem\coffre'
rm -rf "$common/velmora"
cp "$source/data/DICO-FR.KOR" "$windows/DICO-FR.KOR"
sed 's/Version : /Version : new /' <("${client[@]}" export "$source/data/DICO-FR.KOR" 2>/dev/null) >new.txt
"${client[@]}" build new.txt -o new.kor >/dev/null 2>&1 || fail "build of the new file"

# What a client gets: "STATUS" and "new" when it is the new file.
client_gets() {
  "${client[@]}" version 2>/dev/null | tr -d '\r' |
    sed -n 's/^status: \([0-9]*\).*/\1/p; s/^version: Version : \(new \)\{0,1\}.*/\1/p' | tr -d ' \n'
}
windows_client=$(client_gets)
[ "$windows_client" = 0 ] || fail "the client does not read the Windows folder's file at the start: $windows_client"

expect_rolled_back() {
  expect_rc 3 "$1"
  expect_err "removed the folder C:\\ProgramData\\velmora, which this install created" "$1"
  expect_err "a client started now still gets dictionary file C:\\windows\\DICO-FR.KOR (status 0)" "$1"
  [ -e "$common/velmora" ] && fail "$1: ProgramData/velmora is left"
  [ "$(client_gets)" = "$windows_client" ] || fail "$1: the client gets $(client_gets)"
}

# A full file system over ProgramData: not a byte of the file can be written.
mount -t tmpfs -o size=64k,mode=755 none "$common" || { echo "FAIL: cannot mount a tmpfs on ProgramData"; exit 1; }
head -c 1M /dev/zero >"$common/filler" 2>/dev/null
run install new.kor
expect_rolled_back "install on a full file system"
umount "$common"

# A write refused half way: the file size limit stops it after 8 KiB.
(trap '' XFSZ; ulimit -f 8; exec "${client[@]}" install new.kor) >run.out 2>run.err
rc=$? out=$(cat run.out) err=$(cat run.err)
expect_rolled_back "install refused half way"

# Killed at random moments: the Windows folder's file, the new one, or an
# empty coffre that where names; install then finishes the job.
kills=0 empty=0
for attempt in $(seq 1 12); do
  rm -rf "$common/velmora"
  setsid "${client[@]}" install new.kor >/dev/null 2>&1 &
  sleep "0.$((RANDOM % 6))"
  kill -KILL -- -$! 2>/dev/null && kills=$((kills + 1))
  wait $! 2>/dev/null
  gets=$(client_gets)
  if [ -d "$common/velmora/qem/coffre" ] && [ ! -e "$common/velmora/qem/coffre/DICO-FR.KOR" ]; then
    empty=$((empty + 1))
    [ "$gets" = 2 ] || fail "install killed ($attempt): an empty coffre, and the client gets $gets"
    run where
    expect_rc 1 "where on an empty coffre"
    expect_out "warning: the coffre folder $coffre holds no dictionary file" "where on an empty coffre"
  elif [ "$gets" != "$windows_client" ] && [ "$gets" != new0 ]; then
    fail "install killed ($attempt): the client gets $gets"
  fi
done
echo "wine_install_failure_test: $kills installs killed, $empty left an empty coffre"
rm -rf "$common/velmora"
run install new.kor
expect_rc 0 "install at the end"
[ "$(client_gets)" = new0 ] || fail "install at the end: the client gets $(client_gets)"

finish wine_install_failure_test

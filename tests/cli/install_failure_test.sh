#!/usr/bin/env bash
# A failed install leaves what clients get exactly as it was. A client run by
# nobody reads WINDIR's file (status 0) while the coffre folders are missing;
# install then fails on a full file system, on a write refused half way
# (a file size limit) and under SIGKILL and SIGTERM at random moments. Afterwards the
# folders it created are gone and the client still gets WINDIR's file, or the
# new file once installed; the one exception is a kill between creating the
# coffre folder and writing the file, which leaves an empty coffre that where
# and check name. No folder is ever closed to clients. Needs root; runs in a
# mount namespace of its own, with its own /var/lib.
#   install_failure_test.sh WORK_FOLDER DICTIONARY KORTAB
set -u
. "$(dirname "$0")/../support/cli_helpers.sh"
skip_unless_root install_failure_test "root, unshare and setpriv" unshare setpriv
start_in_private_mount_namespace "$@"

mkdir -p var-lib windows
chmod 755 . var-lib windows
cp "$dictionary" windows/DICO-FR.KOR
chmod 644 windows/DICO-FR.KOR
export WINDIR=$work/windows
coffre=/var/lib/velmora/qem/coffre
sed 's/Version : /Version : new /' <("${client[@]}" export "$dictionary") >new.txt
"${client[@]}" build new.txt -o new.kor >/dev/null 2>&1 || fail "build of the new file"

# What a client run by nobody gets: "STATUS FILE", the file from its version line.
client_gets() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups "${client[@]}" version 2>&1 |
    sed -n 's/^status: \([0-9]*\).*/\1/p; s/^version: Version : \(new \)\{0,1\}.*/\1/p' | tr -d ' \n'
}
windows_client=$(client_gets)
[ "$windows_client" = 0 ] || fail "the client does not read WINDIR's file at the start: $windows_client"

# Every folder there is open to clients (no 0700 folder, even for a moment).
folders_open() {
  local folder
  for folder in /var/lib/velmora /var/lib/velmora/qem $coffre; do
    [ -d $folder ] || continue
    [ "$(stat -c %a $folder)" = 755 ] || fail "$1: $folder is $(stat -c '%a %U' $folder)"
  done
}

# A failure: exit 3, the created folders removed and said so, the client where it was.
expect_rolled_back() {
  expect_rc 3 "$1"
  expect_err "removed the folder /var/lib/velmora, which this install created" "$1"
  expect_err "a client started now still gets dictionary file $WINDIR/DICO-FR.KOR (status 0)" "$1"
  [ -e /var/lib/velmora ] && fail "$1: /var/lib/velmora is left"
  [ "$(client_gets)" = "$windows_client" ] || fail "$1: the client gets $(client_gets)"
}

# A full file system: not a byte of the file can be written.
mount -t tmpfs -o size=64k,mode=755 none /var/lib || { echo "FAIL: cannot mount a tmpfs on /var/lib"; exit 1; }
head -c 1M /dev/zero >/var/lib/filler 2>/dev/null
run install new.kor
expect_rolled_back "install on a full file system"
expect_err "No space left on device" "install on a full file system"
umount /var/lib

# A write refused half way: the file size limit stops it after 8 KiB.
mount --bind "$work/var-lib" /var/lib || { echo "FAIL: cannot bind a folder over /var/lib"; exit 1; }
(trap '' XFSZ; ulimit -f 8; exec "${client[@]}" install new.kor) >run.out 2>run.err
rc=$? out=$(cat run.out) err=$(cat run.err)
expect_rolled_back "install refused half way"
expect_err "File too large" "install refused half way"

# Killed at random moments: the client gets WINDIR's file or the new one,
# or, killed between the coffre folder and the file, an empty coffre that
# where and check name; install then finishes the job.
# SIGTERM, which the command catches, never leaves an empty coffre.
kills=0 empty=0
for attempt in $(seq 1 60); do
  signal=KILL
  [ $((attempt % 3)) -eq 0 ] && signal=TERM
  rm -rf /var/lib/velmora
  "${client[@]}" install new.kor >/dev/null 2>&1 &
  sleep "0.00$((RANDOM % 10))"
  kill -$signal $! 2>/dev/null && kills=$((kills + 1))
  wait $! 2>/dev/null
  folders_open "install killed ($attempt)"
  gets=$(client_gets)
  if [ -d $coffre ] && [ ! -e $coffre/DICO-FR.KOR ]; then
    [ $signal = TERM ] && fail "install ended by SIGTERM ($attempt): an empty coffre is left"
    empty=$((empty + 1))
    [ "$gets" = 2 ] || fail "install killed ($attempt): an empty coffre, and the client gets $gets"
    run where
    expect_rc 1 "where on an empty coffre"
    expect_out "holds no dictionary file, and an existing coffre folder ends the search: it hides $WINDIR/DICO-FR.KOR" \
      "where on an empty coffre"
    run check "$WINDIR/DICO-FR.KOR"
    expect_out "the coffre folder $coffre holds no dictionary file and hides this one" "check on a hidden file"
  elif [ "$gets" != "$windows_client" ] && [ "$gets" != new0 ]; then
    fail "install killed ($attempt): the client gets $gets"
  fi
done
echo "install_failure_test: $kills installs killed, $empty left an empty coffre"
run install new.kor
expect_rc 0 "install after the kills"
[ "$(client_gets)" = new0 ] || fail "install after the kills: the client gets $(client_gets)"

finish install_failure_test

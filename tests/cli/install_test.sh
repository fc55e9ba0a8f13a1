#!/usr/bin/env bash
# kortab install on a machine of its own: /var/lib is an empty folder of the
# test's, bound in a mount namespace, so the library's real search finds the
# place. Installs without the folders, under umask 077 (the file is 0644,
# the folders 0755 root), refuses a place that others could write or a file
# that some user could not read, refuses one that no ordinary user could
# read even under --force, opens again a folder of its own that an earlier
# run left closed, keeps a replaced file's permissions, and
# ends with what a client gets; then kortab version run as nobody gets
# status 0. Needs root.
#   install_test.sh WORK_FOLDER DICTIONARY KORTAB
set -u
. "$(dirname "$0")/../support/cli_helpers.sh"
skip_unless_root install_test "root, unshare, setpriv and getfacl" unshare setpriv getfacl
start_in_private_mount_namespace "$@"

mkdir -p var-lib
chmod 755 . var-lib
mount --bind "$work/var-lib" /var/lib || { echo "FAIL: cannot bind a folder over /var/lib"; exit 1; }
cp "$dictionary" good.kor
chmod 644 good.kor
coffre=/var/lib/velmora/qem/coffre
installed=$coffre/DICO-FR.KOR
# A plain user's client, as a client program runs.
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "${client[@]}" "$@"; }

# A file check refuses is not installed, and nothing is created.
sed '$ s/SHA-1 : ./SHA-1 : 0/' good.kor >refused.kor
cmp -s refused.kor good.kor && sed -i '$ s/SHA-1 : 0/SHA-1 : 1/' refused.kor
run install refused.kor
expect_rc 1 "install refused"
expect_err "refused.kor is not installed: check refuses it (status 18)" "install refused"
[ -e /var/lib/velmora ] && fail "install refused: a folder was created"
# Nor is one that the library would load but serve wrongly: the file saved as
# UTF-8 with a byte-order mark, whose errors refuse it without --strict.
{ printf '\357\273\277'; iconv -f WINDOWS-1252 -t UTF-8 good.kor; } >notepad.kor
"${client[@]}" seal --force notepad.kor >/dev/null 2>&1
run install notepad.kor
expect_rc 1 "install with errors"
expect_out "notepad.kor:1: error: a UTF-8 byte-order mark" "install with errors"
expect_err "notepad.kor is not installed: 335 errors (bom, unlisted-table, not-windows-1252)" "install with errors"
[ -e /var/lib/velmora ] && fail "install with errors: a folder was created"

# --dry-run says what it would do, and does nothing.
run install --dry-run good.kor
expect_rc 0 "install --dry-run"
expect_out "would create the folder /var/lib/velmora (mode 0755, owned by root)" "install --dry-run"
expect_out "would install good.kor as $installed (mode 0644, readable by every user)" "install --dry-run"
[ -e /var/lib/velmora ] && fail "install --dry-run: a folder was created"

# No folder yet, and umask 077: the folders 0755 root, the file 0644, and a
# client gets it.
(umask 077 && "${client[@]}" install good.kor) >run.out 2>run.err
rc=$?
out=$(cat run.out) err=$(cat run.err)
expect_rc 0 "install without the folder"
expect_out "created the folder $coffre (mode 0755, owned by root)" "install without the folder"
expect_out "a client started now gets: dictionary file $installed (status 0)" "install without the folder"
for folder in /var/lib/velmora /var/lib/velmora/qem $coffre; do
  [ "$(stat -c '%a %U %G' $folder)" = "755 root root" ] || fail "install: $folder is $(stat -c '%a %U %G' $folder)"
done
[ "$(stat -c '%a %U' $installed)" = "644 root" ] || fail "install: the file is $(stat -c '%a %U' $installed)"
expect_same $installed good.kor "install without the folder"
no_leftovers "install without the folder" $coffre
run where
expect_rc 0 "where after install"
grep -q "^warning:" run.out && fail "where after install warns: $out"
as_nobody version >run.out 2>&1
grep -qx "status: 0 (dictionary file)" run.out || fail "version as nobody: $(cat run.out)"
# --json: one document of what was found, done and served, for a rollout script.
run --json install good.kor
expect_rc 0 "install --json"
grep -qF '"installed": true' run.out && grep -qF "\"destination\": \"$installed\"" run.out &&
  tr -d '\n' <run.out | grep -qE "\"client\": \\{ *\"source\": \"dictionary file\", *\"file\": \"$installed\", *\"status\": 0," &&
  grep -qF '"exit": 0' run.out || fail "install --json: $out"

# A group-writable folder above the file, or a sticky one: refused, naming
# who could write, and the file left as it was; --force installs.
sed 's/Version : /Version : new /' <("${client[@]}" export good.kor) >new.txt
"${client[@]}" build new.txt -o new.kor >/dev/null 2>&1 || fail "build of the new file"
for mode in 775 1777; do
  chmod $mode /var/lib/velmora
  run install new.kor
  expect_rc 1 "install under a folder $mode"
  if [ $mode = 775 ]; then
    expect_err "the folder /var/lib/velmora can be written by group root" "install under a folder $mode"
  else
    # Every user once, with the reason.
    expect_err "the folder /var/lib/velmora can be written by group root and every user (the folder has the sticky bit)," \
      "install under a folder $mode"
  fi
  expect_err "new.kor is not installed; --force installs it all the same" "install under a folder $mode"
  expect_same $installed good.kor "install under a folder $mode"
done
run install --force new.kor
expect_rc 0 "install --force under a sticky folder"
expect_same $installed new.kor "install --force under a sticky folder"
chmod 755 /var/lib/velmora

# A file that some user could not read is refused; where warns about it, and
# says that root's view is not a client's.
chmod 640 $installed
run where
expect_out "warning: $installed cannot be read by every other user" "where on a 0640 file"
expect_out "warning: root reads files that other users cannot" "where on a 0640 file"
as_nobody version >run.out 2>&1
grep -q "^status: 2 " run.out || fail "version as nobody on a 0640 file: $(cat run.out)"
run install good.kor
expect_rc 1 "install onto a 0640 file"
expect_err "$installed cannot be read by every other user" "install onto a 0640 file"
expect_same $installed new.kor "install onto a 0640 file"
chmod 644 $installed

# A file that no ordinary user can read is refused even under --force, and
# where, run as root, exits 1 saying what such a user's client gets;
# --allow-unreadable installs it, and says the clients do not get it.
chmod 600 $installed
run where
expect_rc 1 "where on a 0600 file"
expect_out "warning: a client run by every other user gets built-in dictionary: no dictionary file could be opened (status 2), not dictionary file $installed (status 0)" "where on a 0600 file"
run install --force good.kor
expect_rc 1 "install --force onto a 0600 file"
expect_err "$installed cannot be read by every other user, so no client run by an ordinary user could read the file installed" "install --force onto a 0600 file"
expect_err "even under --force; --allow-unreadable installs it all the same" "install --force onto a 0600 file"
expect_same $installed new.kor "install --force onto a 0600 file"
run install --force --allow-unreadable good.kor
expect_rc 1 "install --allow-unreadable onto a 0600 file"
expect_err "a client run by every other user gets built-in dictionary" "install --allow-unreadable onto a 0600 file"
expect_same $installed good.kor "install --allow-unreadable onto a 0600 file"
chmod 644 $installed

# build -o and seal into the coffre folder warn when clients cannot read the
# result: a new file under umask 077 is 0600.
mv $installed installed.keep
(umask 077 && "${client[@]}" build new.txt -o $installed) >run.out 2>run.err
rc=$? out=$(cat run.out) err=$(cat run.err)
expect_rc 0 "build -o into the coffre under umask 077"
expect_out "$installed: warning: $installed cannot be read by every other user: this is where the library reads its dictionary" \
  "build -o into the coffre under umask 077"
run seal $installed
expect_out "$installed: warning: $installed cannot be read by every other user" "seal of a 0600 file in the coffre"
chmod 644 $installed
run seal $installed
grep -qF "cannot be read by" run.out run.err && fail "seal of a 0644 file in the coffre warns: $out"
mv installed.keep $installed

# A coffre folder that clients cannot list sends them to WINDIR: where names
# it and what they read instead. install opens such a folder of its own again
# when it is root's, and refuses one that is not, naming it.
mkdir -p "$work/windows" && cp good.kor "$work/windows/DICO-FR.KOR" && chmod 755 "$work/windows"
chmod 700 $coffre
WINDIR=$work/windows run where
expect_rc 1 "where on a closed coffre"
expect_out "warning: the coffre folder $coffre cannot be listed by every other user: their clients go on to $work/windows/DICO-FR.KOR and get dictionary file $work/windows/DICO-FR.KOR (status 0)" "where on a closed coffre"
run install --dry-run good.kor
expect_rc 0 "install --dry-run into a closed coffre"
expect_out "would open the folder $coffre to clients again (mode 0755, owned by root)" "install --dry-run into a closed coffre"
[ "$(stat -c %a $coffre)" = 700 ] || fail "install --dry-run: the coffre is $(stat -c %a $coffre)"
chmod 700 /var/lib/velmora/qem
run install new.kor
expect_rc 0 "install into closed folders"
expect_out "opened the folder $coffre to clients again" "install into closed folders"
for folder in /var/lib/velmora/qem $coffre; do
  [ "$(stat -c %a $folder)" = 755 ] || fail "install into closed folders: $folder is $(stat -c %a $folder)"
done
as_nobody version >run.out 2>&1
grep -qx "status: 0 (dictionary file)" run.out || fail "version as nobody after the repair: $(cat run.out)"
chown nobody $coffre && chmod 700 $coffre
run install --force good.kor
expect_rc 1 "install into a closed coffre of nobody's"
expect_err "the folder $coffre cannot be passed through by every other user" "install into a closed coffre of nobody's"
expect_same $installed new.kor "install into a closed coffre of nobody's"
chown root $coffre && chmod 755 $coffre

# A replaced file keeps its permissions: an ACL entry and an attribute.
setfacl -m u:daemon:rw $installed
setfattr -n user.kortab.note -v kept $installed
before=$({ getfacl -p $installed; getfattr -d $installed; stat -c %A $installed; } 2>&1)
run install good.kor
expect_rc 1 "install onto a file daemon can write"
expect_err "$installed can be written by user daemon" "install onto a file daemon can write"
run install --force good.kor
expect_rc 0 "install --force keeps the permissions"
after=$({ getfacl -p $installed; getfattr -d $installed; stat -c %A $installed; } 2>&1)
[ "$before" = "$after" ] || fail "install: the permissions changed:
$before
-- became --
$after"
expect_same $installed good.kor "install --force keeps the permissions"
setfacl -b $installed

# Installing the installed file itself changes nothing and says what a client gets.
run install $installed
expect_rc 0 "install of the installed file"
expect_out "is the installed file already" "install of the installed file"
as_nobody version >run.out 2>&1
grep -qx "status: 0 (dictionary file)" run.out || fail "version as nobody at the end: $(cat run.out)"

finish install_test

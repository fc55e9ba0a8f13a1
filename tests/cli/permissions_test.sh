#!/usr/bin/env bash
# A replaced file keeps every permission, or the command stops: seal, build,
# export -o and install carry over the mode, owner, group, POSIX ACL and
# extended attributes exactly (getfacl and getfattr alike before and after);
# on a file system that holds neither (ramfs, vfat) the file has neither to
# lose, and is replaced keeping its mode and owner. Leftover
# temporary files are reported and removed unless a kortab holds them. Needs
# root (owners, ACLs, mounts) and runs in a mount namespace of its own.
#   permissions_test.sh WORK_FOLDER DICTIONARY KORTAB
set -u
. "$(dirname "$0")/../support/cli_helpers.sh"
skip_unless_root permissions_test "root, getfacl and setfattr (packages acl, attr)" getfacl setfattr
start_in_private_mount_namespace "$@"

chmod 755 .
cp "$dictionary" sealed.kor

sed '$ s/SHA-1 : ./SHA-1 : 0/' sealed.kor >unsealed.kor
cmp -s unsealed.kor sealed.kor && sed -i '$ s/SHA-1 : 0/SHA-1 : 1/' unsealed.kor
"${client[@]}" export sealed.kor -o source.txt >/dev/null 2>&1 || fail "export for the source"

# permissions FILE: what the system says of FILE's permissions, its name left out.
permissions() {
  { getfacl -p "$1" | sed 1d; getfattr -d -m - "$1" | sed 1d; stat -c '%A %U %G' "$1"; } 2>&1
}

# decorate FILE: 0640 nobody:nogroup, a named-user entry (so a mask, which
# is wider than the group entry), and two extended attributes.
decorate() {
  chown nobody:nogroup "$1"
  chmod 640 "$1"
  setfacl -m u:daemon:rw "$1"
  setfattr -n user.kortab.note -v "kept" "$1"
  setfattr -n security.kortab -v "label" "$1" 2>/dev/null || true
}

# Every command that replaces a file, each on a decorated file.
replace_with() {
  case $1 in
    seal) run seal "${@:3}" "$2" ;;
    build) run build source.txt -o "$2" "${@:3}" ;;
    export) run export sealed.kor -o "$2" "${@:3}" ;;
  esac
}

for command in seal build export; do
  if [ $command = seal ]; then cp unsealed.kor kept.kor; else cp sealed.kor kept.kor; fi
  [ $command = export ] && cp source.txt kept.kor
  [ $command = export ] && sed -i '2d' kept.kor
  decorate kept.kor
  before=$(permissions kept.kor)
  replace_with $command kept.kor
  expect_rc 0 "$command keeps permissions"
  after=$(permissions kept.kor)
  [ "$before" = "$after" ] || fail "$command: the permissions changed:
$before
-- became --
$after"
  grep -q "user:daemon:rw-" <<<"$after" || fail "$command: the named-user entry is gone"
  grep -q 'user.kortab.note="kept"' <<<"$after" || fail "$command: the extended attribute is gone"
  case $command in
    seal | build) expect_same kept.kor sealed.kor "$command keeps permissions" ;;
    export) expect_same kept.kor source.txt "$command keeps permissions" ;;
  esac
  no_leftovers "$command keeps permissions"
done

# A file system that holds no ACL and no extended attribute (ramfs; vfat
# where the kernel mounts one) gives the old file none to lose: replaced
# without --force, keeping its mode and owner.
mkdir -p plain
mount -t ramfs none plain || fail "ramfs cannot be mounted"
if command -v mkfs.vfat >/dev/null && rm -f vfat.img && truncate -s 4M vfat.img && mkfs.vfat vfat.img >/dev/null &&
   mkdir -p stick && mount -o loop vfat.img stick 2>/dev/null; then
  sticks=(plain stick)
else
  echo "permissions_test: no vfat loop mount here; ramfs only"
  sticks=(plain)
fi
for place in "${sticks[@]}"; do
  for command in seal build export; do
    if [ $command = export ]; then cp source.txt $place/file; sed -i 2d $place/file; else cp unsealed.kor $place/file; fi
    if [ $place = plain ]; then chmod 640 $place/file && chown nobody:nogroup $place/file; fi
    expected=$(stat -c '%a %U %G' $place/file)
    replace_with $command $place/file
    expect_rc 0 "$command on $place"
    grep -qF "would lose" run.err && fail "$command on $place: $err"
    [ "$(stat -c '%a %U %G' $place/file)" = "$expected" ] ||
      fail "$command on $place: mode and owner $(stat -c '%a %U %G' $place/file), expected $expected"
    no_leftovers "$command on $place" $place
  done
done
[ ${#sticks[@]} -eq 2 ] && umount stick
umount plain

# Leftovers of an interrupted replacement: check and where's neighbour,
# seal, reports them; the next replacement removes those that no kortab
# holds, and leaves the one that a running kortab (its lock) holds.
cp unsealed.kor left.kor
echo partial >left.kor.kortab-new
echo partial >left.kor.kortab-new7
echo other >left.kor.kortab-newer
run check left.kor
expect_out "left.kor: note: left.kor.kortab-new is left over from an interrupted replacement" "check reports leftovers"
expect_out "left.kor.kortab-new7 is left over" "check reports leftovers"
grep -q "kortab-newer" run.out && fail "check reports a file that is not a temporary of kortab's"
# The lock on the open file is the sleeping program's alone once the shell
# closes its own descriptor.
exec 9<left.kor.kortab-new7
flock 9
sleep 30 >/dev/null 2>&1 &
holder=$!
exec 9<&-
run check left.kor
expect_out "left.kor.kortab-new7 is being written by a kortab that is running now" "check sees the held leftover"
run seal left.kor
expect_rc 0 "seal beside leftovers"
expect_err "removed left.kor.kortab-new, left over from an interrupted replacement" "seal removes a leftover"
expect_err "left.kor.kortab-new7 is being written by another kortab; it is left as it is" "seal keeps a held leftover"
[ -e left.kor.kortab-new ] && fail "seal left the leftover that no one holds"
[ -e left.kor.kortab-new7 ] || fail "seal removed the leftover that a kortab holds"
[ -e left.kor.kortab-newer ] || fail "seal removed a file that is not its temporary"
expect_same left.kor sealed.kor "seal beside leftovers"
kill $holder 2>/dev/null
wait $holder 2>/dev/null
rm -f left.kor.kortab-new7 left.kor.kortab-newer

# Without /proc the unnamed temporary cannot be named: a named one is used,
# and it keeps the permissions all the same. (A sanitizer's run-time reads
# its options from /proc and cannot run without it: skipped there.)
mount -t tmpfs none /proc
if "${client[@]}" --version >/dev/null 2>&1; then
  cp unsealed.kor named.kor
  decorate named.kor
  before=$(permissions named.kor)
  run seal named.kor
  expect_rc 0 "seal without /proc"
  [ "$before" = "$(permissions named.kor)" ] || fail "seal without /proc: the permissions changed"
  expect_same named.kor sealed.kor "seal without /proc"
  no_leftovers "seal without /proc"
else
  echo "permissions_test: the client does not run without /proc (a sanitizer build); the named temporary is not tried"
fi
umount /proc

finish permissions_test

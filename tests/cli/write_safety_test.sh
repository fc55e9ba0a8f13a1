#!/usr/bin/env bash
# seal and build replace their file safely: through a temporary file that no
# planted name is written through, keeping the mode, owner and group, refusing
# a read-only file or one with other hard links unless --force, and replacing
# what a symbolic link points at. Run as root, as CI runs; owners and groups
# are POSIX matters and are skipped for Windows.
#   cli_write_safety_test.sh WORK_FOLDER DICTIONARY posix|windows KORTAB [ARGUMENTS...]
set -u

here=$(cd "$(dirname "$0")" && pwd)
work=$1
dictionary=$2
platform=$3
shift 3
client=("$@")
rm -rf "$work"
mkdir -p "$work"
chmod 755 "$work"
cp "$dictionary" "$work/sealed.kor"
cd "$work" || exit 1
dictionary=sealed.kor

. "$here/../support/cli_helpers.sh"
expect_sealed() { cmp -s "$1" "$dictionary" || fail "$2: $1 is not the sealed dictionary"; }
posix() { [ "$platform" = posix ]; }

# A dictionary whose Checksum row is wrong: seal rewrites its last line.
sed '$ s/SHA-1 : ./SHA-1 : 0/' "$dictionary" >unsealed.kor
cmp -s unsealed.kor "$dictionary" && sed -i '$ s/SHA-1 : 0/SHA-1 : 1/' unsealed.kor
"${client[@]}" export "$dictionary" -o source.txt >/dev/null 2>&1 || fail "export for the sources"

# A planted temporary name, a link to another file, is not written through;
# it stays, and the file is sealed all the same.
cp unsealed.kor planted.kor
echo "victim" >victim
ln -s victim planted.kor.kortab-new
run seal planted.kor
expect_rc 0 "seal beside a planted name"
expect_sealed planted.kor "seal beside a planted name"
[ "$(cat victim)" = victim ] || fail "seal wrote through the planted link"
[ -L planted.kor.kortab-new ] || fail "seal removed the planted link"
rm -f planted.kor.kortab-new victim
no_leftovers "seal beside a planted name"

# A read-only file is refused and left untouched; --force goes through.
for command in seal build; do
  cp unsealed.kor read-only.kor
  chmod 444 read-only.kor
  if [ $command = seal ]; then run seal read-only.kor; else run build source.txt -o read-only.kor; fi
  expect_rc 1 "$command read-only"
  expect_err "read-only" "$command read-only"
  expect_same read-only.kor unsealed.kor "$command read-only"
  if [ $command = seal ]; then run seal --force read-only.kor; else run build source.txt -o read-only.kor --force; fi
  expect_rc 0 "$command --force read-only"
  expect_sealed read-only.kor "$command --force read-only"
  if posix; then
    [ "$(stat -c %a read-only.kor)" = 444 ] || fail "$command --force read-only: mode $(stat -c %a read-only.kor)"
  fi
  chmod 644 read-only.kor
  no_leftovers "$command read-only"
done

# A symbolic link keeps pointing at its file, which is what is replaced (Wine
# sees the host's links).
mkdir -p real
cp unsealed.kor real/target.kor
ln -s real/target.kor link.kor
run seal link.kor
expect_rc 0 "seal through a link"
[ "$(readlink link.kor)" = real/target.kor ] || fail "seal through a link: the link changed"
expect_sealed real/target.kor "seal through a link"

# A hard link is refused, both names untouched; --force replaces this name only.
for command in seal build; do
  cp unsealed.kor linked.kor
  ln -f linked.kor other-name.kor
  if [ $command = seal ]; then run seal linked.kor; else run build source.txt -o linked.kor; fi
  expect_rc 1 "$command hard link"
  expect_err "2 hard links" "$command hard link"
  expect_same linked.kor unsealed.kor "$command hard link"
  expect_same other-name.kor unsealed.kor "$command hard link, the other name"
  if [ $command = seal ]; then run seal linked.kor --force; else run build --force source.txt -o linked.kor; fi
  expect_rc 0 "$command --force hard link"
  expect_sealed linked.kor "$command --force hard link"
  expect_same other-name.kor unsealed.kor "$command --force hard link, the other name"
  rm -f linked.kor other-name.kor
done

if posix && [ "$(id -u)" -eq 0 ]; then
  # Owner, group and mode kept: nobody:nogroup 0640 stays so.
  for command in seal build; do
    cp unsealed.kor owned.kor
    chown nobody:nogroup owned.kor
    chmod 640 owned.kor
    if [ $command = seal ]; then run seal owned.kor; else run build source.txt -o owned.kor; fi
    expect_rc 0 "$command owned"
    expect_sealed owned.kor "$command owned"
    [ "$(stat -c %U:%G:%a owned.kor)" = nobody:nogroup:640 ] ||
      fail "$command owned: now $(stat -c %U:%G:%a owned.kor)"
  done

  # An owner that cannot be kept: a user who may write the file and its folder
  # but cannot give a file to root. Refused and left as it was; --force goes
  # through and the file is that user's. The client and its library run from a
  # folder of their own, which that user can reach wherever the build lies.
  if command -v setpriv >/dev/null && [ -x "${client[0]}" ]; then
    runner=$(mktemp -d /tmp/kortab-write-safety.XXXXXX)
    chmod 755 "$runner"
    cp "${client[0]}" "$runner/kortab"
    library=$(ldd "${client[0]}" | awk '/libkortab/ { print $3 }')
    [ -n "$library" ] && cp "$library" "$runner/"
    mkdir "$runner/shared"
    chmod 777 "$runner/shared"
    cp unsealed.kor "$runner/shared/root.kor"
    chmod 666 "$runner/shared/root.kor"
    saved=("${client[@]}")
    client=(setpriv --reuid=nobody --regid=nogroup --clear-groups env "LD_LIBRARY_PATH=$runner" "$runner/kortab")
    run seal "$runner/shared/root.kor"
    expect_rc 1 "seal keeping root's ownership"
    expect_err "owner and group" "seal keeping root's ownership"
    expect_same "$runner/shared/root.kor" unsealed.kor "seal keeping root's ownership"
    [ "$(stat -c %U "$runner/shared/root.kor")" = root ] || fail "seal keeping root's ownership: owner changed"
    run seal --force "$runner/shared/root.kor"
    expect_rc 0 "seal --force, owner lost"
    expect_sealed "$runner/shared/root.kor" "seal --force, owner lost"
    [ "$(stat -c %U:%a "$runner/shared/root.kor")" = nobody:666 ] ||
      fail "seal --force: now $(stat -c %U:%a "$runner/shared/root.kor")"
    no_leftovers "seal keeping root's ownership" "$runner/shared"
    client=("${saved[@]}")
    rm -rf "$runner"
  fi
fi

# A new file takes the mode the umask allows.
if posix; then
  (umask 027 && "${client[@]}" build source.txt -o new.kor >/dev/null 2>&1) || fail "build a new file"
  expect_sealed new.kor "build a new file"
  [ "$(stat -c %a new.kor)" = 640 ] || fail "build a new file under umask 027: mode $(stat -c %a new.kor)"
fi

finish cli_write_safety_test

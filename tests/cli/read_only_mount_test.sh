#!/usr/bin/env bash
# A file on a read-only mount cannot be replaced, --force or not: seal and
# build say so, without pointing at --force, exit 3 and leave it as it was.
# Needs root, for a read-only bind mount in a mount namespace of its own.
#   read_only_mount_test.sh WORK_FOLDER DICTIONARY KORTAB
set -u
. "$(dirname "$0")/../support/cli_helpers.sh"
skip_unless_root read_only_mount_test "root and unshare" unshare
start_in_private_mount_namespace "$@"
mkdir -p mounted
"${client[@]}" export "$dictionary" -o source.txt >/dev/null 2>&1 || fail "export for the source"
sed 's/Titulaire de pharmacie/Titulaire de pharmacie!/' "$dictionary" >mounted/edited.kor
cp mounted/edited.kor edited.orig
if ! mount --bind mounted mounted || ! mount -o remount,bind,ro mounted; then
  echo "read_only_mount_test: cannot mount a folder read-only here; skipped"
  exit 77
fi

for command in "seal mounted/edited.kor" "seal --force mounted/edited.kor" \
               "build source.txt -o mounted/edited.kor" "build --force source.txt -o mounted/edited.kor"; do
  # shellcheck disable=SC2086
  run $command
  expect_rc 3 "$command"
  expect_err "mounted/edited.kor is on a read-only file system, so it cannot be replaced" "$command"
  grep -q -- "--force" run.err && fail "$command: the message points at --force: $err"
  expect_same mounted/edited.kor edited.orig "$command"
done
finish read_only_mount_test

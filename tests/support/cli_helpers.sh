# What the client's shell tests share: running the client and judging what it
# did. Source it after setting `client` to the command that runs the client
# (KORTAB, or wine-run.sh kortab.exe) and changing to the work folder; the
# tests that need root source it first and begin with skip_unless_root and
# start_in_private_mount_namespace, which do both.

# skip_unless_root NAME NEEDS COMMAND...: ends the test as skipped (exit 77,
# saying "NAME: needs NEEDS; skipped") unless it runs as root and every
# COMMAND is installed.
skip_unless_root() {
  local name=$1 needs=$2 command ready=1
  shift 2
  [ "$(id -u)" -eq 0 ] || ready=0
  for command in "$@"; do
    command -v "$command" >/dev/null || ready=0
  done
  if [ "$ready" -eq 0 ]; then
    echo "$name: needs $needs; skipped"
    exit 77
  fi
}

# start_in_private_mount_namespace WORK_FOLDER DICTIONARY KORTAB: runs this
# script again, with the same arguments, in a mount namespace of its own, so
# that its mounts reach no other process and end with it. There it sets
# `work`, `dictionary` and `client` from the arguments and makes WORK_FOLDER
# anew, as the current folder: what an earlier run left is removed, what this
# run leaves stays to be looked at.
start_in_private_mount_namespace() {
  if [ -z "${KORTAB_TEST_NAMESPACE:-}" ]; then
    exec unshare --mount --propagation private env KORTAB_TEST_NAMESPACE=1 bash "$0" "$@"
  fi
  work=$1
  # shellcheck disable=SC2034 # for the test that sources this file
  dictionary=$2
  client=("$3")
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work" || exit 1
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run ARGS...: runs the client; sets $out (stdout), $err (stderr) and $rc.
run() {
  "${client[@]}" "$@" >run.out 2>run.err
  rc=$?
  out=$(cat run.out)
  err=$(cat run.err)
}
expect_rc() { [ "$rc" -eq "$1" ] || fail "$2: exit status $rc, expected $1; stdout: $out; stderr: $err"; }
expect_out() { grep -qF -- "$1" run.out || fail "$2: stdout lacks \"$1\": $out"; }
expect_err() { grep -qF -- "$1" run.err || fail "$2: stderr lacks \"$1\": $err"; }
# On either stream.
expect_any() { cat run.out run.err | grep -qF -- "$1" || fail "$2: output lacks \"$1\": $out $err"; }
expect_same() { cmp -s "$1" "$2" || fail "$3: $1 differs from $2"; }
# no_leftovers WHAT [FOLDER]: no temporary file of seal or build is left.
no_leftovers() {
  local extra
  extra=$(ls -A "${2:-.}" | grep -F .kortab-new)
  [ -z "$extra" ] || fail "$1: temporary files left: $extra"
}
# finish NAME: the exit status and a last line for the test's log.
finish() {
  if [ "$failures" -eq 0 ]; then
    echo "$1: all cases passed"
    exit 0
  fi
  echo "$1: $failures failures"
  exit 1
}

# What the client's shell tests share: running the client and judging what it
# did. Source it after setting `client` to the command that runs the client
# (KORTAB, or wine-run.sh kortab.exe) and changing to the work folder.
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

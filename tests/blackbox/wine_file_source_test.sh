#!/usr/bin/env bash
# Where the Windows build finds the dictionary file, with Wine's real folder
# service, directory search and C runtime: each scenario lays out files in a
# prefix of this test's own and runs the client's "version" command, whose
# status line says which source answered and whose version line names the
# file that was loaded.
#   wine_file_source_test.sh BUILD_DIR SOURCE_DIR [win32|win64]
# BUILD_DIR holds kortab.exe, kortab.dll and kortab_no_handle_probe.exe; the
# prefix is a 64-bit Windows unless win32 is named.
set -uo pipefail
build=$1
source=$2
arch=${3:-win64}
work="$build/wine-filesource-$arch-work"

. "$source/cmake/wine/wine-file-source-prefix.sh"
boot_file_source_prefix "$build" "$arch"
coffre="$common/velmora/qem/coffre"
rm -rf "$work" && mkdir -p "$work"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The built-in dictionary with its version row naming `tag`, resealed: a
# complete dictionary that verifies and tells where it came from. A row with
# byte 26 rides along, which a text-mode read would take as the end of the file,
# unless `plain` is given: the files that go through the client's seal and
# install leave it out, since a control byte is an error that they refuse.
make_dictionary() {
  local tag=$1 out=$2 plain=${3:-}
  local label="Version : $tag"
  {
    head -n -2 "$source/data/DICO-FR.KOR"
    [ -n "$plain" ] || printf 'G999\tOctets\t\t\t3\ta\032b\r\n'
    printf 'G999\tVersion\t\t\t%d\t%s\r\n' "${#label}" "$label"
  } >"$out.body"
  seal "$out.body" "$out"
}

# `body` followed by the Checksum row that makes it verify.
seal() {
  local digest
  digest=$(sha1sum "$1" | cut -c1-40 | tr a-f A-F)
  { cat "$1"; printf 'G999\tChecksum\t\t\t48\tSHA-1 : %s\r\n' "$digest"; } >"$2"
  rm -f "$1"
}

# A sealed dictionary whose first line holds `n` characters (n from 118 to
# 1020, so that the declared length has three digits) before its CR LF.
make_long_line_dictionary() {
  local n=$1 out=$2
  local head="NOM_TABLE	LONG			"
  local label_length=$((n - ${#head} - 4))
  {
    printf '%s%d\t' "$head" "$label_length"
    head -c "$label_length" /dev/zero | tr '\0' x
    printf '\r\n'
    head -n -1 "$source/data/DICO-FR.KOR"
  } >"$out.body"
  seal "$out.body" "$out"
}

# The built-in tables, then more than 65,535 bytes of good rows, then `tail`
# (printf's format), sealed: too large to verify, but read to its end first.
make_large_dictionary() {
  local tail=$1 out=$2
  {
    head -n -1 "$source/data/DICO-FR.KOR"
    for i in $(seq 1 1500); do printf 'G01\tZ%d\t\t\t40\t%040d\r\n' "$i" 0; done
    printf "$tail"
  } >"$out.body"
  seal "$out.body" "$out"
}

clear_files() {
  rm -rf "$common/velmora" "$common/DICO-FR.KOR" "$windows/DICO-FR.KOR"
}

# scenario NAME STATUS VERSION: runs "kortab version" and checks both lines.
scenario() {
  local name=$1 status=$2 version=$3 before=$failures
  "$source/cmake/wine/wine-run.sh" "$build/kortab.exe" version </dev/null \
    >"$work/$name.out" 2>"$work/$name.err"
  local rc=$?
  if [ $rc -ne 0 ]; then
    # Wine's own complaints (a missing DLL, a server that went away) come on stderr.
    fail "$name: kortab.exe exited with $rc"
    cat "$work/$name.out"
    grep -v -e '^$' "$work/$name.err" | tail -n 20
    return
  fi
  grep -q "^status: $status " "$work/$name.out" ||
    fail "$name: expected status $status, got '$(grep '^status:' "$work/$name.out")'"
  grep -qx "version: Version : $version" "$work/$name.out" ||
    fail "$name: expected version '$version', got '$(grep '^version:' "$work/$name.out")'"
  [ $failures -eq "$before" ] && echo "ok: $name"
}

# where_case NAME LINE...: runs "kortab where", whose output must hold each
# LINE as a whole line; the status its last line names must match the load's.
where_case() {
  local name=$1 before=$failures
  shift
  "$source/cmake/wine/wine-run.sh" "$build/kortab.exe" where </dev/null >"$work/where_$name.out" \
    2>"$work/where_$name.err"
  for line in "$@"; do
    grep -qxF -- "$line" <(tr -d '\r' <"$work/where_$name.out") ||
      fail "where $name: no line '$line' in: $(cat "$work/where_$name.out"); Wine and the client said: $(cat "$work/where_$name.err")"
  done
  [ $failures -eq "$before" ] && echo "ok: where $name"
}
coffre_dir='C:\ProgramData\velmora\qem\coffre'

builtin_version="01.07 - 06/11/2001"
make_dictionary coffre "$work/coffre.kor"
make_dictionary windows "$work/windows.kor"
make_dictionary misplaced "$work/misplaced.kor"
make_dictionary replaced "$work/replaced.kor"
make_dictionary coffre "$work/coffre_plain.kor" plain
make_dictionary windows "$work/windows_plain.kor" plain
make_long_line_dictionary 519 "$work/line519.kor"
make_long_line_dictionary 520 "$work/line520.kor"
[ "$(head -n 1 "$work/line519.kor" | wc -c)" -eq 521 ] || fail "the 519-character line is not 521 bytes"
[ "$(head -n 1 "$work/line520.kor" | wc -c)" -eq 522 ] || fail "the 520-character line is not 522 bytes"

# The file in the coffre folder loads, and its own tables answer; the
# file in the Windows folder is not looked at.
clear_files
mkdir -p "$coffre"
cp "$work/coffre.kor" "$coffre/DICO-FR.KOR"
cp "$work/windows.kor" "$windows/DICO-FR.KOR"
scenario coffre_file 0 coffre
# The row with byte 26 is a control-byte error, which where names; the
# library loads the file all the same.
where_case coffre_file "1. coffre folder $coffre_dir: found" "2. file $coffre_dir\\DICO-FR.KOR: accepted by the library, but with 1 error (control-byte): clients would get wrong, missing or unreachable answers for what the file says; kortab check names them" \
  "a client started now gets: dictionary file $coffre_dir\\DICO-FR.KOR (status 0)"

# A coffre folder that exists but is empty still counts as found: the open
# fails there and the Windows folder is not tried.
clear_files
mkdir -p "$coffre"
cp "$work/windows.kor" "$windows/DICO-FR.KOR"
scenario empty_coffre 2 "$builtin_version"
where_case empty_coffre "1. coffre folder $coffre_dir: found" \
  "2. file $coffre_dir\\DICO-FR.KOR: no file (No such file or directory)" \
  "a client started now gets: built-in dictionary: no dictionary file could be opened (status 2)"

# Without the coffre folder, the file in the Windows folder loads.
clear_files
mkdir -p "$common/velmora/qem"
cp "$work/windows.kor" "$windows/DICO-FR.KOR"
scenario windows_file 0 windows
where_case windows_file "1. coffre folder $coffre_dir: no folder" '2. Windows folder (WINDIR) C:\windows: found' \
  '3. file C:\windows\DICO-FR.KOR: accepted by the library, but with 1 error (control-byte): clients would get wrong, missing or unreachable answers for what the file says; kortab check names them' \
  'a client started now gets: dictionary file C:\windows\DICO-FR.KOR (status 0)'

# Files beside the coffre folder's parents are never used.
clear_files
mkdir -p "$common/velmora/qem"
cp "$work/misplaced.kor" "$common/DICO-FR.KOR"
cp "$work/misplaced.kor" "$common/velmora/DICO-FR.KOR"
cp "$work/misplaced.kor" "$common/velmora/qem/DICO-FR.KOR"
scenario misplaced_files 2 "$builtin_version"
where_case nothing "1. coffre folder $coffre_dir: no folder" '3. file C:\windows\DICO-FR.KOR: no file (No such file or directory)' \
  "a client started now gets: built-in dictionary: no dictionary file could be opened (status 2)"

# Line length at the limit: 519 characters and CR LF are a row, 520 are not.
clear_files
mkdir -p "$coffre"
cp "$work/line519.kor" "$coffre/DICO-FR.KOR"
scenario line_519 0 "$builtin_version"
cp "$work/line520.kor" "$coffre/DICO-FR.KOR"
scenario line_520 20 "$builtin_version"

# Past 65,535 bytes in front of the Checksum row: a file that reads cleanly to
# its end is refused for its size; a fault further on gives its own status.
make_large_dictionary '' "$work/large.kor"
make_large_dictionary "G01\tLONG\t\t\t600\t$(printf '%0600d' 0)\r\n" "$work/large_long_line.kor"
make_large_dictionary 'G01\tSHORT\t\t\r\n' "$work/large_short_line.kor"
[ "$(head -c -69 "$work/large.kor" | wc -c)" -gt 65535 ] || fail "the large dictionary is not large"
clear_files
mkdir -p "$coffre"
cp "$work/large.kor" "$coffre/DICO-FR.KOR"
scenario large 18 "$builtin_version"
cp "$work/large_long_line.kor" "$coffre/DICO-FR.KOR"
scenario large_then_long_line 20 "$builtin_version"
cp "$work/large_short_line.kor" "$coffre/DICO-FR.KOR"
scenario large_then_short_line 6 "$builtin_version"
grep -qxF "status: 6 (built-in dictionary: the dictionary file was refused: a read error, a line with too few fields or a store limit)" \
  <(tr -d '\r' <"$work/large_then_short_line.out") || fail "large_then_short_line: status 6 described as: $(grep '^status' "$work/large_then_short_line.out")"

# A thousand one-row tables and more than 65,535 bytes of rows of one table,
# sealed, in two orders: table 1,000 opens in front of byte 65,536 or past it.
# Either way it passes the store's 999 tables, a fault of the file (6), which
# the client's check names.
make_table_order_dictionary() {
  local order=$1 out=$2
  {
    [ "$order" = bulk_first ] && for i in $(seq 1 700); do printf 'BULK\t%d\t\t\t97\t%097d\r\n' "$i" 0; done
    for i in $(seq 0 999); do printf 'T%d\tc\t\t\t1\tx\r\n' "$i"; done
    [ "$order" = tables_first ] && for i in $(seq 1 700); do printf 'BULK\t%d\t\t\t97\t%097d\r\n' "$i" 0; done
  } >"$out.body"
  seal "$out.body" "$out"
}
for order in tables_first bulk_first; do
  make_table_order_dictionary $order "$work/$order.kor"
  cp "$work/$order.kor" "$coffre/DICO-FR.KOR"
  scenario "thousand_tables_$order" 6 "$builtin_version"
  "$source/cmake/wine/wine-run.sh" "$build/kortab.exe" check "Z:$work/$order.kor" </dev/null >"$work/check_$order.out" 2>&1
  rc=$?
  if [ $rc -ne 1 ] || ! grep -q "opens table 1000; .*\[too-many-tables\]" "$work/check_$order.out" ||
     ! grep -q "refused (status 6)" "$work/check_$order.out"; then
    fail "thousand_tables_$order: kortab check (exit $rc): $(cat "$work/check_$order.out")"
  else
    echo "ok: check thousand_tables_$order"
  fi
done

# One changed label byte and the file is refused: the built-in tables answer
# with status 18. The client's seal makes the same file verify again, its
# check then accepts it, and the library loads it with status 0.
clear_files
mkdir -p "$coffre"
sed '5s/a/A/' "$work/coffre_plain.kor" >"$work/changed.kor"
cmp -s "$work/coffre_plain.kor" "$work/changed.kor" && fail "changed_byte: sed changed nothing"
cp "$work/changed.kor" "$coffre/DICO-FR.KOR"
scenario changed_byte 18 "$builtin_version"
where_case changed_byte "a client started now gets: built-in dictionary: the dictionary file does not match its checksum (status 18)"
grep -q "^2. file .*: refused (status 18): .*\[checksum-mismatch\]" "$work/where_changed_byte.out" ||
  fail "where changed_byte: the refusal is not named: $(cat "$work/where_changed_byte.out")"
windows_path="Z:$work/changed.kor"
"$source/cmake/wine/wine-run.sh" "$build/kortab.exe" check "$windows_path" </dev/null >"$work/check_changed.out" 2>&1
[ $? -eq 1 ] || fail "changed_byte: kortab check did not refuse the changed file"
"$source/cmake/wine/wine-run.sh" "$build/kortab.exe" seal "$windows_path" </dev/null >"$work/seal.out" 2>&1 ||
  fail "sealed: kortab seal failed: $(cat "$work/seal.out")"
"$source/cmake/wine/wine-run.sh" "$build/kortab.exe" check "$windows_path" </dev/null >"$work/check_sealed.out" 2>&1 ||
  fail "sealed: kortab check refused the sealed file: $(cat "$work/check_sealed.out")"
cp "$work/changed.kor" "$coffre/DICO-FR.KOR"
scenario sealed_file 0 coffre

# After a load no handle stays open: the running program deletes the file.
# A program started afterwards sees the change.
clear_files
mkdir -p "$coffre"
cp "$work/coffre.kor" "$coffre/DICO-FR.KOR"
"$source/cmake/wine/wine-run.sh" "$build/kortab_no_handle_probe.exe" \
  'C:\ProgramData\velmora\qem\coffre\DICO-FR.KOR' </dev/null \
  >"$work/no_handle.out" 2>"$work/no_handle.err"
rc=$?
if [ $rc -ne 0 ] || ! grep -q "^deleted after the load" "$work/no_handle.out" ||
   ! grep -q "^after the deletion: result 0 status 0 version Version : coffre" "$work/no_handle.out"; then
  fail "no_handle: the file could not be deleted after the load (exit $rc)"
  cat "$work/no_handle.out"
else
  echo "ok: no_handle"
fi
[ -e "$coffre/DICO-FR.KOR" ] && fail "no_handle: the file is still there"
scenario deleted_file 2 "$builtin_version"
cp "$work/replaced.kor" "$coffre/DICO-FR.KOR"
scenario replaced_file 0 replaced

# A folder or a named pipe at the file's place is no file that can be
# opened: the built-in dictionary answers at once, and where says what is there.
for kind in folder pipe; do
  clear_files
  mkdir -p "$coffre"
  if [ $kind = folder ]; then mkdir "$coffre/DICO-FR.KOR"; else mkfifo "$coffre/DICO-FR.KOR"; fi
  timeout 120 "$source/cmake/wine/wine-run.sh" "$build/kortab.exe" version </dev/null >"$work/$kind.out" 2>/dev/null
  rc=$?
  [ $rc -eq 0 ] || fail "$kind at the place: kortab.exe version exited with $rc"
  grep -q "^status: 2 " "$work/$kind.out" || fail "$kind at the place: $(cat "$work/$kind.out")"
  [ $kind = folder ] && shown="a folder" || shown="a named pipe"
  where_case "$kind" "2. file $coffre_dir\\DICO-FR.KOR: cannot be opened: it is $shown, not a regular file (status 2)"
  # Named as a file to a command, refused at once with exit status 3.
  timeout 120 "$source/cmake/wine/wine-run.sh" "$build/kortab.exe" check "Z:$coffre/DICO-FR.KOR" </dev/null \
    >"$work/check_$kind.out" 2>&1
  rc=$?
  [ $rc -eq 3 ] && grep -q "it is $shown, not a regular file" "$work/check_$kind.out" ||
    fail "check on $kind: exit $rc: $(cat "$work/check_$kind.out")"
done

# install on a prefix without the folders creates them and puts the file
# where a client reads it; where then warns of a file that Users cannot read
# or Everyone can write, and install refuses a folder that Everyone can write.
clear_files
"$source/cmake/wine/wine-run.sh" "$build/kortab.exe" install "Z:$work/coffre_plain.kor" </dev/null >"$work/install.out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "install: exit $rc: $(cat "$work/install.out")"
grep -qF "created the folder $coffre_dir (SYSTEM and Administrators full control, Users read and execute, nothing inherited)" <(tr -d '\r' <"$work/install.out") ||
  fail "install: the coffre folder was not created: $(cat "$work/install.out")"
grep -qF "a client started now gets: dictionary file $coffre_dir\\DICO-FR.KOR (status 0)" <(tr -d '\r' <"$work/install.out") ||
  fail "install: no client's view: $(cat "$work/install.out")"
cmp -s "$coffre/DICO-FR.KOR" "$work/coffre_plain.kor" || fail "install: the file installed is not the one given"
scenario installed 0 coffre
# Wine keeps a DACL given at creation only as mode bits: Users becomes the
# group, and others (Everyone) get nothing, where a folder or file that
# inherited ProgramData's access would be open to others. Wine then reads the
# bits back as a DACL without Users, so the scenarios below open them again.
for created in "$common/velmora" "$common/velmora/qem" "$coffre" "$coffre/DICO-FR.KOR"; do
  case $(stat -c %A "$created") in
    *---) ;;
    *) fail "install: $created was not given its own DACL (mode $(stat -c %A "$created"))" ;;
  esac
done
chmod -R go+rX "$common/velmora"
# A temporary file that an interrupted replacement left: check reports it,
# and the next install removes it.
echo partial >"$coffre/DICO-FR.KOR.kortab-new"
"$source/cmake/wine/wine-run.sh" "$build/kortab.exe" check 'C:\ProgramData\velmora\qem\coffre\DICO-FR.KOR' </dev/null \
  >"$work/check_leftover.out" 2>&1
grep -qF 'DICO-FR.KOR.kortab-new is left over from an interrupted replacement' "$work/check_leftover.out" ||
  fail "check does not report the leftover: $(cat "$work/check_leftover.out")"
"$source/cmake/wine/wine-run.sh" "$build/kortab.exe" install "Z:$work/coffre_plain.kor" </dev/null >"$work/install_again.out" 2>&1 ||
  fail "install again: $(cat "$work/install_again.out")"
grep -qF 'removed C:\ProgramData\velmora\qem\coffre\DICO-FR.KOR.kortab-new, left over' "$work/install_again.out" ||
  fail "install does not remove the leftover: $(cat "$work/install_again.out")"
[ -e "$coffre/DICO-FR.KOR.kortab-new" ] && fail "the leftover is still there"
chmod 600 "$coffre/DICO-FR.KOR"
where_case unreadable "warning: $coffre_dir\\DICO-FR.KOR cannot be read by Users: a client run by them gets the built-in dictionary (status 2)"
chmod 666 "$coffre/DICO-FR.KOR"
where_case writable "warning: $coffre_dir\\DICO-FR.KOR can be written by Everyone: whoever can write it sets every client's answers"
chmod 644 "$coffre/DICO-FR.KOR"
chmod 777 "$common/velmora"
"$source/cmake/wine/wine-run.sh" "$build/kortab.exe" install "Z:$work/windows_plain.kor" </dev/null >"$work/install_refused.out" 2>&1
rc=$?
[ $rc -eq 1 ] && grep -qF 'the folder C:\ProgramData\velmora can be written by Everyone' "$work/install_refused.out" ||
  fail "install under a folder Everyone can write: exit $rc: $(cat "$work/install_refused.out")"
cmp -s "$coffre/DICO-FR.KOR" "$work/coffre_plain.kor" || fail "install refused: the file changed"
chmod 755 "$common/velmora"

clear_files
if [ $failures -ne 0 ]; then
  echo "$failures scenario check(s) failed; outputs in $work"
  exit 1
fi
echo "all file source scenarios passed"

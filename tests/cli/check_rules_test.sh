#!/usr/bin/env bash
# kortab check's findings on broken copies of the built-in dictionary: each
# fixture, made here from the built-in text and sealed so that only the fault
# under test remains, must raise its rule, and check must exit as it should
# with and without --strict. The built-in dictionary raises nothing.
#   cli_check_rules_test.sh KORTAB DICTIONARY WORK_FOLDER [EMULATOR]
set -u
kortab=$1
dictionary=$2
work=$3
emulator=${4:-}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
export LC_ALL=C

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() {
  out=$($emulator "$kortab" "$@" 2>err </dev/null)
  rc=$?
}

sha1_upper() { sha1sum | cut -c1-40 | tr a-f A-F; }
# The built-in text without its Checksum row.
body() { head -c -69 "$dictionary"; }
# seal NAME: NAME.body followed by the Checksum row that makes it verify.
seal() {
  { cat "$1.body"; printf 'G999\tChecksum\t\t\t48\tSHA-1 : %s\r\n' "$(sha1_upper <"$1.body")"; } >"$1.kor"
}
# make NAME SED-SCRIPT: the body changed by the script, sealed.
make() {
  body | sed "$2" >"$1.body"
  seal "$1"
}

{ printf '\357\273\277'; body; } >bom.body && seal bom
make utf8 's/^\(NOM_TABLE\tG01\t\t\t17\tCat\)\xe9/\1\xc3\xa9/'
{ body; printf 'G05\tZZ\t\t\t2\tzz\r\n'; } >split.body && seal split
make duplicate 's/^G05\tDA\t/G05\tDa\t/'
make shadowed 's/^\(G102\t24\t1\t.*\)$/G102\t24\t*\t\t6\tZone X\r\n\1/'
make unlisted '/^NOM_TABLE\tG13\t/d'
make listed_missing '/^G13\t/d'
make no_description 's/^NOM_TABLE\tG13\t\t/NOM_TABLE\tG13\tx\t/'
make no_field_name '/^NOM_CHAMP\tG13\t/d'
make no_version '/^G999\tVersion\t/d'
make length 's/^G05\tA\t\t\t22\t/G05\tA\t\t\t21\t/'
make nul_byte 's/^\(G05\tA\t\t\t22\tTit\)u/\1\x00/'
make undefined 's/^\(G05\tA\t\t\t22\tTit\)u/\1\x81/'
make control 's/^\(G05\tA\t\t\t22\tTit\)u/\1\x01/'
make untrimmable 's/^G05\tB\t/G05\tB \t/'
make empty_code 's/^G05\tB\t/G05\t\t/'
make mixed 's/^\(G05\tA\t.*\)\r$/\1/'
make extra 's/^\(G05\tA\t.*\)\r$/\1\tmore\r/'
{ cat "$dictionary"; printf 'G999\tNote\t\t\t4\tnote'; } >unterminated.kor
make no_label_tab 's/^G05\tA\t\t\t22\tTitulaire de pharmacie\r$/G05\tA\t\t\t0\r/'
sed '$ s/SHA-1 : /sha-1 : /' "$dictionary" >checksum_form.kor
# Refusals: a changed label without a new seal, and a row with too few tabs.
{ body | sed 's/Titulaire de pharmacie/titulaire de pharmacie/'; tail -c 69 "$dictionary"; } >mismatch.kor
{ body | head -n 5; printf 'G05\tX\r\n'; body | tail -n +6; } >few_fields.body && seal few_fields

# An error (a wrong, missing or unreachable answer for what the file says)
# refuses with or without --strict; a warning only under --strict.
# fixture NAME RULE SEVERITY EXIT STRICT_EXIT (no NAME may be a Windows device name: nul, con, aux...)
fixture() {
  local name=$1 rule=$2 severity=$3 exit=$4 strict_exit=$5
  run check "$name.kor"
  [ "$rc" -eq "$exit" ] || fail "$name: exit $rc, expected $exit: $out; stderr: $(cat err)"
  grep -qE "^$name\.kor:[0-9]+: $severity: .* \[$rule\]\$" <<<"$out" ||
    fail "$name: no $severity [$rule]: $out"
  run check --strict "$name.kor"
  [ "$rc" -eq "$strict_exit" ] || fail "$name --strict: exit $rc, expected $strict_exit; stderr: $(cat err)"
}

fixture bom bom error 1 1
fixture utf8 not-windows-1252 error 1 1
fixture split split-table error 1 1
fixture duplicate duplicate-row warning 0 1
fixture shadowed unreachable-row warning 0 1
fixture unlisted unlisted-table error 1 1
fixture listed_missing listed-missing error 1 1
fixture no_description no-description warning 0 1
fixture no_field_name no-field-name warning 0 1
fixture no_version no-version warning 0 1
fixture length length-mismatch warning 0 1
fixture nul_byte control-byte error 1 1
fixture undefined undefined-byte warning 0 1
fixture control control-byte error 1 1
fixture untrimmable untrimmable error 1 1
fixture empty_code empty-code warning 0 1
fixture mixed mixed-line-ends warning 0 1
fixture extra extra-fields warning 0 1
fixture unterminated unterminated-line warning 0 1
fixture no_label_tab no-label-tab warning 0 1
fixture checksum_form checksum-form warning 0 1
fixture mismatch checksum-mismatch error 1 1
fixture few_fields too-few-fields error 1 1

# Where the finding points: the shadowed row is the one after the wildcard.
run check shadowed.kor
grep -q "^shadowed.kor:701: warning: line 700 " <<<"$out" || fail "shadowed: not line 701 after line 700: $out"
run check split.kor
grep -q "^split.kor: refused: 2 errors; the library would load it, but clients" <<<"$out" ||
  fail "split: summary: $out"
run --json check split.kor
tr -d ' \n' <<<"$out" | grep -q '"accepted":false,"loads":true,"status":0,"strict":false,"errors":2,"warnings":0' ||
  fail "json split: $out"

# The built-in dictionary: accepted, even under --strict, with one line only.
cp "$dictionary" builtin.kor
run check --strict builtin.kor
[ "$rc" -eq 0 ] || fail "built-in --strict: exit $rc: $out"
[ "$(wc -l <<<"$out")" -eq 1 ] && grep -q "^builtin.kor: accepted: " <<<"$out" ||
  fail "built-in: findings where there should be none: $out"

# --json: the same findings as one document.
run --json check --strict duplicate.kor
[ "$rc" -eq 1 ] || fail "json duplicate: exit $rc"
grep -q '"rule": "duplicate-row"' <<<"$out" && grep -q '"accepted": false' <<<"$out" &&
  grep -q '"severity": "warning"' <<<"$out" || fail "json duplicate: $out"

# --file: the queries answer from an accepted file, its status 0 ...
run --file split.kor rows G05
[ "$rc" -eq 0 ] && [ "$(wc -l <<<"$out")" -eq 13 ] || fail "--file rows: exit $rc, $(wc -l <<<"$out") rows"
run --file no_version.kor version
[ "$rc" -eq 0 ] && grep -qx "version: " <<<"$out" && grep -qx "status: 0 (dictionary file)" <<<"$out" ||
  fail "--file version: exit $rc: $out"
run --file duplicate.kor label G05 Da
[ "$rc" -eq 0 ] && [ "$out" = "Assistant " ] || fail "--file label: exit $rc: '$out'"
# info says which of a table's two meta rows is missing: the description was found.
run --file no_field_name.kor info G13
[ "$rc" -eq 1 ] && grep -q 'table G13 ("Orientations particuli.*res") has no NOM_CHAMP row: its field name is missing' err ||
  fail "--file info without NOM_CHAMP row: exit $rc, $(cat err)"
# With no NOM_CHAMP table at all the answer is 12, the description written:
# info says that the field name is missing, not that the table is.
make no_champ '/^NOM_CHAMP\t/d'
run --file no_champ.kor info G05
[ "$rc" -eq 1 ] && grep -q 'table G05 ("Tableaux des Pharmaciens") has no field name: the dictionary has no NOM_CHAMP table' err &&
  ! grep -q "no table" err || fail "--file info without NOM_CHAMP: exit $rc, $(cat err)"
# ... and a refused file gives none, with the reason as check gives it.
run --file mismatch.kor label G05 A
[ "$rc" -eq 1 ] && [ -z "$out" ] && grep -q "mismatch.kor:[0-9]*: error: .*\[checksum-mismatch\]" err ||
  fail "--file refused: exit $rc, stdout '$out', stderr $(cat err)"
run --json --file mismatch.kor version
[ "$rc" -eq 1 ] && grep -q '"rule": "checksum-mismatch"' <<<"$out" || fail "--json --file refused: $out"
run --file missing.kor tables
[ "$rc" -eq 3 ] && [ -z "$out" ] || fail "--file missing: exit $rc"
run --file builtin.kor check builtin.kor
[ "$rc" -eq 2 ] || fail "--file with check: exit $rc"

# where, natively: the search as the library runs it, in the Windows folder
# (the Wine test covers the coffre folder in a prefix of its own).
if [ -z "$emulator" ] && [ ! -e /var/lib/velmora/qem/coffre ]; then
  mkdir -p windows
  where_case() {
    local name=$1 exit=$2
    shift 2
    out=$("$kortab" where 2>err </dev/null)
    rc=$?
    [ "$rc" -eq "$exit" ] || fail "where $name: exit $rc, expected $exit: $out"
    for line in "$@"; do grep -qxF -- "$line" <<<"$out" || fail "where $name: no line '$line': $out"; done
  }
  WINDIR= where_case unset 1 "1. coffre folder /var/lib/velmora/qem/coffre: no folder" \
    "2. Windows folder: WINDIR is not set"
  export WINDIR=$PWD/windows
  # WINDIR is used whether or not its folder is there; where says which.
  WINDIR=$PWD/nonexistent where_case no_folder 1 "2. Windows folder (WINDIR) $PWD/nonexistent: no folder"
  out=$(WINDIR=$PWD/nonexistent "$kortab" --json where 2>err </dev/null)
  tr -d ' \n' <<<"$out" | grep -qF "\"role\":\"windows\",\"path\":\"$PWD/nonexistent\",\"usable\":true,\"found\":false" ||
    fail "where --json, no folder: $out"
  # A WINDIR too long for the library is shown cut, with its length.
  long=/$(printf 'w%.0s' $(seq 300))
  WINDIR=$long where_case long 1 "2. Windows folder (WINDIR) ${long:0:255}… (301 characters): longer than the library's 255 characters" \
    "3. a folder or file name is longer than 255 characters: no file is opened"
  where_case empty 1 "2. Windows folder (WINDIR) $PWD/windows: found" \
    "3. file $PWD/windows/DICO-FR.KOR: no file (No such file or directory)" \
    "a client started now gets: built-in dictionary: no dictionary file could be opened (status 2)"
  cp builtin.kor windows/DICO-FR.KOR
  where_case accepted 0 "3. file $PWD/windows/DICO-FR.KOR: accepted" \
    "a client started now gets: dictionary file $PWD/windows/DICO-FR.KOR (status 0)"
  # A file that the library loads but serves wrongly: its errors are named.
  cp unlisted.kor windows/DICO-FR.KOR
  where_case loaded_with_errors 0 "a client started now gets: dictionary file $PWD/windows/DICO-FR.KOR (status 0)"
  grep -qF "3. file $PWD/windows/DICO-FR.KOR: accepted by the library, but with 1 error (unlisted-table): clients would" <<<"$out" ||
    fail "where, a file with errors: $out"
  # The installed library tells a missing NOM_CHAMP table as --file does.
  cp no_champ.kor windows/DICO-FR.KOR
  run info G05
  [ "$rc" -eq 1 ] && grep -q 'table G05 ("Tableaux des Pharmaciens") has no field name' err ||
    fail "info without NOM_CHAMP, installed: exit $rc, $(cat err)"
  # A file that the user running where cannot open is named as a file, not as none.
  as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && "${as_nobody[@]}" test -x "$PWD/windows" &&
     "${as_nobody[@]}" test -x "$kortab"; then
    cp builtin.kor windows/DICO-FR.KOR
    chmod 600 windows/DICO-FR.KOR
    out=$("${as_nobody[@]}" "$kortab" where 2>err </dev/null)
    grep -qxF "3. file $PWD/windows/DICO-FR.KOR: a file, which this user cannot open (Permission denied) (status 2)" <<<"$out" ||
      fail "where as nobody, a file it cannot open: $out"
    rm -f windows/DICO-FR.KOR
  fi
  cp mismatch.kor windows/DICO-FR.KOR
  where_case refused 1 "a client started now gets: built-in dictionary: the dictionary file does not match its checksum (status 18)"
  grep -q "^3. file .*: refused (status 18): .*\[checksum-mismatch\]\$" <<<"$out" || fail "where refused: $out"
  run --json where
  grep -q '"role": "windows"' <<<"$out" && grep -q '"accepted": false' <<<"$out" || fail "where --json: $out"
  unset WINDIR
fi

# A file name outside the ANSI code page (on Windows through the wide entry
# point and the wide file API), printed back in UTF-8.
wide_name=$'dictionnaire-\xcf\x89-\xe2\x82\xac.kor'
cp builtin.kor "$wide_name"
out=$(LC_ALL=C.UTF-8 $emulator "$kortab" check "$wide_name" 2>err </dev/null)
rc=$?
[ "$rc" -eq 0 ] && grep -qxF "$wide_name: accepted: the Checksum row (line 734) carries the SHA-1 of the $(($(wc -c <builtin.kor) - 69)) bytes in front of it" <<<"$out" ||
  fail "check $wide_name: exit $rc: $out $(cat err)"
out=$(LC_ALL=C.UTF-8 $emulator "$kortab" --file "$wide_name" version 2>err </dev/null)
rc=$?
[ "$rc" -eq 0 ] && grep -q "^status: 0 " <<<"$out" || fail "--file $wide_name: exit $rc: $out $(cat err)"

# Several files: each judged in turn, the exit status the worst of theirs.
check_files() {  # check_files EXIT FILE...
  local exit=$1
  shift
  run check "$@"
  [ "$rc" -eq "$exit" ] || fail "check $*: exit $rc, expected $exit: $out"
  for file in "$@"; do
    [ "$file" = missing.kor ] || grep -q "^$file: \(accepted\|refused\)" <<<"$out" || fail "check $*: no summary of $file: $out"
  done
}
check_files 0 builtin.kor duplicate.kor
check_files 1 builtin.kor mismatch.kor duplicate.kor
check_files 3 mismatch.kor missing.kor builtin.kor
run --json check builtin.kor mismatch.kor
[ "$rc" -eq 1 ] && [ "$(grep -c '"file": ' <<<"$out")" -eq 2 ] && grep -q '"accepted": false' <<<"$out" ||
  fail "--json check of two files: exit $rc: $out"

# Usage and reading errors.
run check
[ "$rc" -eq 2 ] || fail "check without FILE: exit $rc"
run --file "" version
[ "$rc" -eq 2 ] && grep -q -- "--file needs a file name" err || fail "--file \"\": exit $rc, $(cat err)"
run --file= label G05 Da
[ "$rc" -eq 2 ] && grep -q -- "--file needs a file name" err || fail "--file=: exit $rc, $(cat err)"
run check missing.kor
[ "$rc" -eq 3 ] && grep -q "cannot open missing.kor: " err || fail "check missing: exit $rc, $(cat err)"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "all passed"

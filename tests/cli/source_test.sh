#!/usr/bin/env bash
# kortab export, build and diff through the client, natively or under Wine:
# export then build gives every verifying CR LF file back byte for byte;
# build's refusals name the line, the column and the character; diff reports
# what client programs would get differently.
#   cli_source_test.sh WORK_FOLDER DICTIONARY KORTAB [ARGUMENTS...]
# KORTAB and its ARGUMENTS run the client (for Windows: wine-run.sh kortab.exe).
# Every file is named relative to WORK_FOLDER, which Wine sees as well.
set -u

here=$(cd "$(dirname "$0")" && pwd)
work=$1
dictionary=$2
shift 2
client=("$@")
rm -rf "$work"
mkdir -p "$work"
cp "$dictionary" "$work/builtin.kor"
cd "$work" || exit 1

. "$here/../support/cli_helpers.sh"

# row TABLE CODE KEY2 KEY3 LABEL: one dictionary line, CR LF, the label's
# length declared; the label may hold printf escapes for Windows-1252 bytes.
row() {
  local label
  label=$(printf '%b' "$5")
  LC_ALL=C printf '%s\t%s\t%s\t%s\t%d\t%s\r\n' "$1" "$2" "$3" "$4" "${#label}" "$label"
}
meta() {  # meta TABLE DESCRIPTION FIELD...: the NOM_TABLE and NOM_CHAMP rows of the tables given
  local tables=("$@") i
  for ((i = 0; i < ${#tables[@]}; i += 3)); do row NOM_TABLE "${tables[i]}" "" "" "${tables[i + 1]}"; done
  for ((i = 0; i < ${#tables[@]}; i += 3)); do row NOM_CHAMP "${tables[i]}" "" "" "${tables[i + 2]}"; done
}

# Dictionary files that the library accepts, with CR LF line ends, written
# by hand and sealed: the built-in one, a small one with keys, wildcards,
# trailing spaces and the code page's upper half, the built-in one edited,
# and one with an undefined byte, which check warns about.
{
  meta NOM_TABLE "Noms des tables" "Nom de la table" NOM_CHAMP "Noms des champs" "Nom du champ" \
    G102 "Codes zones tarifaires" "Zone tarifaire" G999 "Informations fichier" "Informations fichier"
  row G102 30 1 "" "Zone C"
  row G102 30 3 "" "Zone B  "
  row G102 "a b" "*" "" "\x80 \x92 \xe9\xe8 \xff"
  row G102 99 "*" "*" ""
  row G999 Version "" "" "Version : 02.00 - 24/12/2026"
} >small.kor
sed -e 's/\t22\tTitulaire de pharmacie\r$/\t17\tTitulaire d\xe9sign\xe9\r/' -e '/^G05\tB\t/d' builtin.kor >edited.kor
sed -e 's/\tC\t\t\t20\tDistribution en gros\r$/\tC\t\t\t20\tDistribution \x81n gros\r/' builtin.kor >undefined.kor
for file in small edited undefined; do
  run seal $file.kor
  expect_rc 0 "seal $file"
done

for file in builtin small edited undefined; do
  run export $file.kor -o $file.txt
  expect_rc 0 "export $file"
  run build $file.txt -o $file.built
  expect_rc 0 "build $file"
  expect_out "$file.built: built from $file.txt" "build $file"
  expect_same $file.built $file.kor "export then build $file"
  # And the source itself comes back.
  run export $file.built
  expect_rc 0 "export $file.built"
  expect_same run.out $file.txt "build then export $file"
done

# -o - is standard output, for both; build prints only a file it accepts.
run export builtin.kor -o -
expect_rc 0 "export -o -"
expect_same run.out builtin.txt "export -o -"
run build builtin.txt -o -
expect_rc 0 "build -o -"
expect_same run.out builtin.kor "build -o -"
expect_err "kortab: standard output: built from builtin.txt: 733 rows" "build -o -"
[ ! -e ./- ] || fail "-o - wrote a file named -"

# The source: the first line, then UTF-8 rows without lengths or Checksum row;
# trailing spaces kept both ways.
head -n 1 builtin.txt | cmp -s - <(printf 'table\tcode\tkey2\tkey3\tlabel\n') || fail "export: first line"
grep -qF "$(printf 'G05\tDa\t\t\tAssistant \n')" builtin.txt || fail "export: Assistant lost its space"
grep -qF "$(printf 'G102\ta b\t*\t\t\xe2\x82\xac \xe2\x80\x99 \xc3\xa9\xc3\xa8 \xc3\xbf')" small.txt || fail "export: not UTF-8"
grep -qF "$(printf '30\t3\t\tZone B  ')" small.txt || fail "export: trailing spaces lost"
grep -qF Checksum builtin.txt && fail "export: the source holds a Checksum row"
grep -qaF "$(printf 'G05\tDa\t\t\t10\tAssistant \r')" builtin.built || fail "build: Assistant lost its space"
run export undefined.kor
expect_err "undefined.kor:250: warning: byte 0x81, which Windows-1252 leaves undefined [undefined-byte]" \
  "export of an undefined byte"
expect_err "written as the C1 controls of the same value (U+0081 for 0x81)" "export of an undefined byte"
# What the source cannot hold is said as check says it.
{ cat builtin.kor; printf 'G05\tZ\t\t\t1\tz'; } >unfinished.kor
run export unfinished.kor
expect_rc 0 "export of an unfinished last line"
expect_err "unfinished.kor:735: warning: " "export of an unfinished last line"
expect_err "[unterminated-line]" "export of an unfinished last line"

# Neither writes over the file it reads; the file stays as it was.
cp builtin.kor same.kor
run export same.kor -o same.kor
expect_rc 2 "export onto its own file"
expect_same same.kor builtin.kor "export onto its own file"
cp builtin.txt same.txt
run build same.txt -o same.txt
expect_rc 2 "build onto its own source"
expect_same same.txt builtin.txt "build onto its own source"

# Names outside ASCII, which Windows opens through its wide file API.
run export builtin.kor -o "dictionnaire-$(printf '\xc3\xa9t\xc3\xa9').txt"
expect_rc 0 "export to a name with accents"
run build "dictionnaire-$(printf '\xc3\xa9t\xc3\xa9').txt" -o "$(printf '\xc3\xa9t\xc3\xa9').kor"
expect_rc 0 "build from and to names with accents"
expect_same "$(printf '\xc3\xa9t\xc3\xa9').kor" builtin.kor "build from and to names with accents"

# A file with LF line ends comes back with CR LF, the same content.
tr -d '\r' <builtin.kor | head -n -1 >lf.kor
run seal lf.kor
run export lf.kor -o lf.txt
expect_rc 0 "export LF"
run build lf.txt -o lf.built
expect_same lf.built builtin.kor "an LF file built"

# "-" reads standard input: check judges it as a file, export and build read it.
run build - -o stdin.built <builtin.txt
expect_rc 0 "build from standard input"
expect_same stdin.built builtin.kor "build from standard input"
run export - <builtin.kor
expect_same run.out builtin.txt "export from standard input"
run check - <builtin.kor
expect_rc 0 "check standard input"
expect_out "-: accepted: the Checksum row (line 734)" "check standard input"
run seal -
expect_rc 2 "seal standard input"

# build refuses, with line, column and the character; FILE stays as it was.
header=$'table\tcode\tkey2\tkey3\tlabel'
long_label=$(head -c 515 /dev/zero | tr '\0' a)
refusal() {  # refusal NAME SOURCE-TEXT EXPECTED-STDERR-PART
  printf '%s\n%b' "$header" "$2" >"$1.txt"
  cp builtin.kor target.kor
  run build "$1.txt" -o target.kor
  expect_rc 1 "build $1"
  expect_out "$3" "build $1"
  expect_same target.kor builtin.kor "build $1 left its FILE"
  no_leftovers "build $1"
}
refusal latin1 'G05\tA\t\t\tfin\nG05\tB\t\t\tcaf\xe9\n' "latin1.txt:3:12: error: invalid UTF-8: byte 0xE9"
refusal polish 'G05\tA\t\t\t\xc5\x81\xc3\xb3d\xc5\xba\n' "polish.txt:2:9: error: U+0141 "
refusal tab 'G05\tA\t\t\tx\ty\n' "tab.txt:2:10: error: U+0009"
refusal zero 'G05\tA\t\t\tx\0y\n' "zero.txt:2:10: error: U+0000"
refusal fields 'G05\tA\t\tx\n' "fields.txt:2:9: error: the line ends before its fifth field"
refusal checksum 'G999\tChecksum\t\t\tSHA-1 : 0\n' "checksum.txt:2:6: error: a row whose code is \"Checksum\""
refusal long "G05\\tA\\t\\t\\t$long_label\\n" "long.txt:2:518: error: the row's dictionary line would be 529 characters"
cp builtin.kor target.kor
run build builtin.kor -o target.kor
expect_rc 1 "build of a dictionary file"
expect_out "builtin.kor:1:1: error: not a dictionary source" "build of a dictionary file"
# An error of the judgement (here rows of G05 after other tables, which no
# query reaches) refuses the file built; --force writes it and says so.
{ head -n -1 builtin.txt; printf 'G05\tZZ\t\t\tzz\n'; tail -n 1 builtin.txt; } >split.txt
run build split.txt -o target.kor
expect_rc 1 "build with an error"
expect_out "split.txt:734: error: table \"G05\" comes back after other tables" "build with an error"
expect_err "target.kor left as it was: 1 error (split-table): clients would get wrong" "build with an error"
expect_same target.kor builtin.kor "build with an error left its FILE"
run build split.txt -o target.kor --force
expect_rc 0 "build --force with an error"
expect_err "--force: writing target.kor although 1 error (split-table)" "build --force with an error"
cmp -s target.kor builtin.kor && fail "build --force with an error: FILE unchanged"
run --json build split.txt -o target.kor
expect_rc 1 "build --json with an error"
grep -qF '"rule": "split-table"' run.out && grep -qF '"written": false' run.out && grep -qF '"errors": 1' run.out ||
  fail "build --json with an error: $out"
run --json build builtin.txt -o target.kor
expect_rc 0 "build --json"
grep -qF '"written": true' run.out && grep -qF '"rows": 733' run.out && grep -qF '"status": 0' run.out ||
  fail "build --json: $out"
cp builtin.kor target.kor
# What the library would refuse in the file built: more than 65,535 bytes in
# front of the Checksum row.
{ cat builtin.txt; for i in $(seq 1 3000); do printf 'G77\tA%d\t\t\txxxxxxxxxxxxxxxx\n' "$i"; done; } >large.txt
run build large.txt -o target.kor
expect_rc 1 "build too large"
expect_out "large.txt:2030: error: this row brings the bytes in front of the Checksum row to 65" "build too large"
expect_out "[too-large]" "build too large"
expect_same target.kor builtin.kor "build too large left its FILE"
run build large.txt -o -
expect_rc 1 "build too large to standard output"
[ ! -s run.out ] || fail "build too large to standard output: printed the refused file"

# build prints check's warnings at the source's lines, and --strict refuses them.
sed 's/^G05\tDA\t/G05\tDa\t/' builtin.txt >duplicate.txt
line=$(grep -n "$(printf '^G05\tDa\t')" duplicate.txt | sed -n '2s/:.*//p')
first=$(grep -n "$(printf '^G05\tDa\t')" duplicate.txt | sed -n '1s/:.*//p')
run build duplicate.txt -o duplicate.kor
expect_rc 0 "build with a warning"
expect_out "duplicate.txt:$line: warning: the same code \"Da\", key2 and key3 as line $first" "build with a warning"
expect_out "[duplicate-row]" "build with a warning"
cp builtin.kor target.kor
run build --strict duplicate.txt -o target.kor
expect_rc 1 "build --strict with a warning"
expect_same target.kor builtin.kor "build --strict left its FILE"

# seal refuses what sealing would hide, leaving the file as it was, and
# seals it all the same with --force.
: >empty.kor
cp builtin.txt source.kor
head -c 12000 builtin.kor >cut.kor
for name in empty source cut; do
  cp "$name.kor" "$name.orig"
  run seal "$name.kor"
  expect_rc 1 "seal $name"
  expect_err "kortab: $name.kor: not sealed: " "seal $name"
  expect_same "$name.kor" "$name.orig" "seal $name"
  no_leftovers "seal $name"
  run seal --force "$name.kor"
  expect_rc 0 "seal --force $name"
  expect_err "kortab: $name.kor: sealed with --force although " "seal --force $name"
  # What sealing would have hidden stays: each is an error of check's.
  run check "$name.kor"
  expect_rc 1 "check $name sealed with --force"
done

# Files that the library accepts but that are not in the form build writes:
# check --strict refuses each of them, or export then build gives it back.
body() { head -c -69 builtin.kor; }
edge() {  # edge NAME SED-SCRIPT: the built-in body changed, then sealed
  body | sed "$2" >"$1.kor"
  "${client[@]}" seal "$1.kor" >/dev/null 2>&1
}
edge edge-label 's/\t20\tDistribution en gros\r$/\t20\tDistribution en Gros\r/'
edge edge-zero 's/\t10\tAssistant \r$/\t010\tAssistant \r/'
edge edge-plus 's/\t10\tAssistant \r$/\t+10\tAssistant \r/'
edge edge-no-label-tab 's/^G05\tA\t\t\t22\tTitulaire de pharmacie\r$/G05\tA\t\t\t0\r/'
edge edge-cr-inside 's/^G05\tA\t/G05\tA\r\t/'
edge edge-extra 's/^G05\tA\t\(.*\)\r$/G05\tA\t\1\tmore\r/'
edge edge-mixed 's/^G05\tA\t\(.*\)\r$/G05\tA\t\1/'
{ cat builtin.kor; printf 'junk'; } >edge-unterminated.kor
sed '$ s/SHA-1 : /sha-1 : /' builtin.kor >edge-prefix.kor
sed '$ s/^G999\tChecksum\t\t/G999\tChecksum\tx\t/' builtin.kor >edge-keyed.kor
sed '$ s/^G999\tChecksum/G05\tChecksum/' builtin.kor >edge-table.kor
round_trips=0
for file in edge-*.kor; do
  run check --strict "$file"
  [ "$rc" -eq 0 ] || continue
  round_trips=$((round_trips + 1))
  run export "$file" -o round.txt
  run build round.txt -o round.kor
  expect_same round.kor "$file" "check --strict accepts $file, so export then build"
done
[ "$round_trips" -eq 1 ] || fail "check --strict accepted $round_trips of the edge files, expected edge-label alone"

# diff: dictionary files and sources alike, as client programs get them.
run diff builtin.kor builtin.txt
expect_rc 0 "diff of a file and its source"
expect_out "the same content" "diff of a file and its source"
run diff builtin.kor edited.kor
expect_rc 1 "diff edited"
expect_out "old builtin.kor: accepted (status 0)" "diff edited"
expect_out "new edited.kor: accepted (status 0)" "diff edited"
expect_out "$(printf 'table G05 changed\n  row count: 13 -> 12\n  row 1 changed: "A": "Titulaire de pharmacie" -> "A": "Titulaire d\xc3\xa9sign\xc3\xa9"')" "diff edited"
expect_out '  row 2 removed: "B": "Fabricant, importateur ou exploitant"' "diff edited"
expect_out "$(printf '  ~ "A": "Titulaire de pharmacie" -> "Titulaire d\xc3\xa9sign\xc3\xa9"')" "diff edited"
expect_out '  - "B": "Fabricant, importateur ou exploitant"' "diff edited"
expect_out "checksum: \"SHA-1 : " "diff edited"
expect_out "  13 row numbers answer differently: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13" "diff edited"
expect_out "tables 0 added, 0 removed, 1 changed; 13 row numbers answer differently; rows by number 0 added, 1 removed, 0 moved, 1 changed; labels 0 added, 1 removed, 1 changed" "diff edited"
sed -e 's/^G102\t30\t3\t\tZone B  $/G102\t30\t3\t\tZone D/' -e 's/Version : 02.00 - 24\/12\/2026/Version : 02.01/' \
  -e 's/^NOM_TABLE\tG102\t\t\tCodes zones tarifaires$/NOM_TABLE\tG102\t\t\tZones\nNOM_TABLE\tG103\t\t\tIndemnit\xc3\xa9s/' \
  small.txt >small-2.txt
printf 'G103\t1\t\t\tUn\n' >>small-2.txt
run diff small.kor small-2.txt
expect_rc 1 "diff small"
expect_out 'version: "Version : 02.00 - 24/12/2026" -> "Version : 02.01"' "diff small"
expect_out '  description: "Codes zones tarifaires" -> "Zones"' "diff small"
expect_out '  ~ "30" "3": "Zone B  " -> "Zone D"' "diff small"
expect_out "$(printf 'table G103 added: "Indemnit\xc3\xa9s", field name (none), 1 row, largest row 12\n  + "1": "Un"')" "diff small"

# What clients get: a side that the library refuses gives them the built-in
# dictionary, whatever its rows say; --contents compares the rows all the same.
sed 's/\t20\tDistribution en gros\r$/\t20\tDistribution en Gros\r/' builtin.kor >unsealed.kor
run diff builtin.kor unsealed.kor
expect_rc 1 "diff with a refused new side"
expect_out "new unsealed.kor: refused (status 18): clients get the built-in dictionary, compared in its place" \
  "diff with a refused new side"
expect_out "unsealed.kor:734: error: the Checksum row (line 734) does not carry" "diff with a refused new side"
expect_out "status: 0 -> 18" "diff with a refused new side"
grep -q "Gros" run.out && fail "diff with a refused new side: compared the refused rows: $out"
run --json diff builtin.kor unsealed.kor
expect_rc 1 "diff --json with a refused new side"
tr -d ' \n' <run.out | grep -qF '"new":{"path":"unsealed.kor","kind":"file","status":18,"accepted":false,"compared":"built-in","line":734,"rule":"checksum-mismatch"' ||
  fail "diff --json with a refused new side: $out"
run diff --contents builtin.kor unsealed.kor
expect_rc 1 "diff --contents"
expect_out '  ~ "C": "Distribution en gros" -> "Distribution en Gros"' "diff --contents"
expect_out "its own rows are compared (--contents)" "diff --contents"
# Two files refused alike give clients the same answers.
sed 's/\t22\tTitulaire de pharmacie\r$/\t22\tTitulaire de Pharmacie\r/' builtin.kor >unsealed-2.kor
run diff unsealed.kor unsealed-2.kor
expect_rc 0 "diff of two files refused alike"
expect_out "clients get the same answers" "diff of two files refused alike"

# Answers that no label changes: a duplicated row, a moved row; and a
# wildcard put in front, which changes the label of the row behind it.
diff_case() {  # diff_case NAME AWK-SCRIPT LINE...: builtin.kor changed by the script and sealed
  local name=$1 line
  awk "$2" builtin.kor >"$name.kor"
  "${client[@]}" seal "$name.kor" >/dev/null 2>&1
  shift 2
  run diff builtin.kor "$name.kor"
  expect_rc 1 "diff $name"
  for line in "$@"; do expect_out "$line" "diff $name"; done
}
diff_case duplicated '{ print } /^G05\tDa\t/ { print }' "table G05 changed" "  row count: 13 -> 14" \
  '  row 5 added: "Da": "Assistant "' "labels 0 added, 0 removed, 0 changed"
diff_case moved '/^G05\tB\t/ { b = $0; next } { print } /^G05\tG\t/ { print b }' \
  '  12 row numbers answer differently: 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13' \
  '  row 2 moved to row 13: "B": "Fabricant, importateur ou exploitant"' \
  "12 row numbers answer differently; rows by number 0 added, 0 removed, 1 moved, 0 changed; labels 0 added, 0 removed, 0 changed"
# A client that keeps row numbers needs every number that answers otherwise,
# before the move that explains them.
diff_case rotated '/^G05\tG\t/ { next } /^G05\tA\t/ { while ((getline row <FILENAME) > 0) if (row ~ /^G05\tG\t/) print row } { print }' \
  "$(printf 'table G05 changed\n  13 row numbers answer differently: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13\n  row 13 moved to row 1: "G": "Pharmacien biologiste"')"
diff_case swapped '/^G05\tA\t/ { a = $0; next } { print } /^G05\tB\t/ { print a }' \
  "$(printf 'table G05 changed\n  2 row numbers answer differently: 1, 2\n  row 1 moved to row 2:')" \
  "2 row numbers answer differently; rows by number 0 added, 0 removed, 1 moved, 0 changed"
run --json diff builtin.kor swapped.kor
tr -d ' \n' <run.out | grep -qF '"table":"G05","change":"changed",' &&
  tr -d ' \n' <run.out | grep -qF '"differing_row_count":2,"differing_row_numbers":[1,2],' ||
  fail "diff --json of two rows swapped: $out"
# Two tables swapped change no answer: only the checksum that sealing gave.
awk '/^G04\t/ { g04 = g04 $0 ORS; next } /^G05\t/ { g05 = 1 } g05 && !/^G05\t/ { printf "%s", g04; g05 = 0 } { print }' \
  builtin.kor >tables-swapped.kor
cmp -s builtin.kor tables-swapped.kor && fail "the tables were not swapped"
"${client[@]}" seal tables-swapped.kor >/dev/null 2>&1
run diff builtin.kor tables-swapped.kor
expect_rc 1 "diff of two tables swapped"
expect_out "checksum: " "diff of two tables swapped"
expect_out "; 0 row numbers answer differently; " "diff of two tables swapped"
grep -q "^table " run.out && fail "diff of two tables swapped names a table: $out"
diff_case wildcard '/^G102\t24\t1\t/ { printf "G102\t24\t*\t\t6\tZone W\r\n" } { print }' \
  '  row 1 added: "24" "*": "Zone W"' '  ~ "24" "1": "Zone B" -> "Zone W"' '  + "24" "*": "Zone W"'

run diff builtin.kor
expect_rc 2 "diff with one file"
run diff builtin.kor missing.kor
expect_rc 3 "diff with a missing file"
expect_err "missing.kor" "diff with a missing file"
run diff builtin.kor latin1.txt
expect_rc 3 "diff with a broken source"
expect_out "latin1.txt:3:12: error: invalid UTF-8" "diff with a broken source"

# A folder is no file to read: every command says which path failed and why.
mkdir folder.kor
for command in "export folder.kor" "build folder.kor -o folder.out" "diff builtin.kor folder.kor"; do
  run $command
  expect_rc 3 "$command"
  expect_err "folder.kor: " "$command"
  expect_err "kortab: cannot " "$command"
done

finish cli_source_test

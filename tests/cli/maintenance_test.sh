#!/usr/bin/env bash
# kortab check and kortab seal on copies of the dictionary: what they answer,
# their exit statuses, and that sealing changes the Checksum row and nothing else.
#   cli_maintenance_test.sh KORTAB DICTIONARY WORK_FOLDER
set -u

here=$(cd "$(dirname "$0")" && pwd)
client=("$1")
dictionary=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
. "$here/../support/cli_helpers.sh"

sha1_upper() { sha1sum | cut -c1-40 | tr a-f A-F; }
size() { wc -c <"$1" | tr -d ' '; }

checksum_line_length=69
body_size=$(($(size "$dictionary") - checksum_line_length))
found_label=$(tail -c $checksum_line_length "$dictionary" | tr -d '\r\n' | cut -f6)

# A valid file: accepted, and sealing leaves it alone.
cp "$dictionary" valid.kor
run check valid.kor
expect_rc 0 "check valid"
expect_any "valid.kor: accepted" "check valid"
expect_any "line 734" "check valid"
expect_any "$body_size bytes" "check valid"
run seal valid.kor
expect_rc 0 "seal valid"
expect_any "already verifies" "seal valid"
expect_same valid.kor "$dictionary" "seal valid"

# One label byte changed: refused, with the digest expected against the one found.
cp "$dictionary" broken.kor
offset=$(grep -boa "Titulaire de pharmacie" broken.kor | head -n 1 | cut -d: -f1)
printf 't' | dd of=broken.kor bs=1 seek="$offset" conv=notrunc 2>/dev/null
cp broken.kor broken.orig
chmod 640 broken.kor
expected=$(head -c "$body_size" broken.kor | sha1_upper)
run check broken.kor
expect_rc 1 "check broken"
expect_any "refused (status 18)" "check broken"
expect_any "expected: \"SHA-1 : $expected\"" "check broken"
expect_any "found: \"$found_label\"" "check broken"

# Sealed, it is accepted; the bytes in front of the Checksum row are unchanged
# and the row is the one the format asks for.
run seal broken.kor
expect_rc 0 "seal broken"
expect_any "replaced the Checksum row" "seal broken"
run check broken.kor
expect_rc 0 "check sealed broken"
cmp -s -n "$body_size" broken.kor broken.orig || fail "seal broken: bytes in front of the Checksum row changed"
[ "$(size broken.kor)" -eq "$(size broken.orig)" ] || fail "seal broken: size changed"
printf 'G999\tChecksum\t\t\t48\tSHA-1 : %s\r\n' "$expected" >expected_row
tail -c $checksum_line_length broken.kor | cmp -s - expected_row || fail "seal broken: wrong Checksum row"
[ "$(stat -c %a broken.kor)" = 640 ] || fail "seal broken: permissions not kept"
no_leftovers "seal broken"

# No Checksum row: sealing appends the one the dictionary had.
head -c "$body_size" "$dictionary" >no_row.kor
run check no_row.kor
expect_rc 1 "check no row"
expect_any "no Checksum row" "check no row"
run seal no_row.kor
expect_rc 0 "seal no row"
expect_any "appended the Checksum row" "seal no row"
expect_same no_row.kor "$dictionary" "seal no row"

# The Checksum row without its final line feed is no row; sealing replaces it.
head -c -1 "$dictionary" >no_final_lf.kor
run check no_final_lf.kor
expect_rc 1 "check no final LF"
expect_any "no Checksum row" "check no final LF"
expect_any "no line feed at its end" "check no final LF"
run seal no_final_lf.kor
expect_rc 0 "seal no final LF"
expect_same no_final_lf.kor "$dictionary" "seal no final LF"

# A lone CR after the last line feed is no line: seal leaves it out rather
# than end it into a line without fields, and gives the dictionary back.
{ head -c "$body_size" "$dictionary"; printf '\r'; } >stray_cr.kor
run check stray_cr.kor
expect_rc 1 "check stray CR"
expect_out "stray_cr.kor: refused (status 18)" "check stray CR"
expect_out "[unterminated-line]" "check stray CR"
run seal stray_cr.kor
expect_rc 0 "seal stray CR"
expect_out "left out the 1 carriage return after the last line end" "seal stray CR"
expect_same stray_cr.kor "$dictionary" "seal stray CR"

# A file with no end is no regular file: refused for what it is, promptly.
run export /dev/zero
expect_rc 3 "export /dev/zero"
expect_err "kortab: cannot read /dev/zero: it is a character device, not a regular file" "export /dev/zero"
run seal /dev/zero
expect_rc 3 "seal /dev/zero"
timeout 60 "${client[@]}" check /dev/zero >run.out 2>run.err
rc=$?
expect_rc 3 "check /dev/zero"
expect_err "/dev/zero: it is a character device" "check /dev/zero"

# Out of memory, a command says so (where the client runs at all under the
# limit: a sanitizer's shadow memory does not fit in it).
truncate -s 60M huge.kor
if (ulimit -v 60000 && "${client[@]}" --version) >/dev/null 2>&1; then
  (ulimit -v 60000 && "${client[@]}" export huge.kor -o huge.txt) >run.out 2>run.err
  rc=$?
  expect_rc 3 "export out of memory"
  expect_err "kortab: out of memory" "export out of memory"
fi
rm -f huge.kor huge.txt

# refused_then_forced NAME REASON CHECK_EXIT [SEAL_OPTION]: seal refuses
# NAME.kor with REASON, exit 1 and the file byte for byte as it was; with
# --force it seals it all the same, says what it overrode, and check then
# exits CHECK_EXIT.
refused_then_forced() {
  local name=$1 reason=$2 check_exit=$3 option=${4:-}
  cp "$name.kor" "$name.orig"
  run seal $option "$name.kor"
  expect_rc 1 "seal $name"
  expect_err "kortab: $name.kor: not sealed: $reason" "seal $name"
  grep -q "sealed" run.out && fail "seal $name: stdout says it sealed: $out"
  expect_same "$name.kor" "$name.orig" "seal $name"
  no_leftovers "seal $name"
  run seal $option --force "$name.kor"
  expect_rc 0 "seal --force $name"
  expect_err "kortab: $name.kor: sealed with --force although $reason" "seal --force $name"
  expect_out "sealed with --force" "seal --force $name"
  cmp -s "$name.kor" "$name.orig" && fail "seal --force $name: the file is unchanged"
  no_leftovers "seal --force $name"
  run check "$name.kor"
  expect_rc "$check_exit" "check $name sealed with --force"
}

# What sealing would hide: the built-in fallback exists for these files.
: >empty.kor
refused_then_forced empty "the file is empty" 1
tail -n 1 "$dictionary" >only_checksum.kor
refused_then_forced only_checksum "it holds no row besides a Checksum row" 1
run export "$dictionary" -o source.kor
refused_then_forced source "its first line names the source format" 1
head -c 12000 "$dictionary" >cut.kor
refused_then_forced cut 'its last line (line 449, ending "G12 10   50 Chirurgie plastique, recons") has no line end' 1
# A verifying file but for its checksum, with a warning: --strict refuses it.
sed 's/^G05\tDA\t/G05\tDa\t/' "$dictionary" >strict.kor
run seal strict.kor
expect_rc 0 "seal with a warning"
expect_out "strict.kor:252: warning: the same code \"Da\"" "seal with a warning"
sed 's/^G05\tDA\t/G05\tDa\t/' "$dictionary" >strict.kor
refused_then_forced strict "--strict and 1 warning" 0 --strict

# The file saved as UTF-8 with a byte-order mark, as a text editor may: its
# errors refuse it without --strict, and check refuses it sealed all the same.
{ printf '\357\273\277'; iconv -f WINDOWS-1252 -t UTF-8 "$dictionary"; } >notepad.kor
refused_then_forced notepad "335 errors (bom, unlisted-table, not-windows-1252): clients would get wrong" 1
run check notepad.kor
expect_out "notepad.kor:1: error: a UTF-8 byte-order mark before the first line" "check notepad"
# --json: the findings, the refusal and the exit in one document; sealed, what was written.
run --json seal notepad.kor
expect_rc 1 "seal --json with errors"
grep -qF '"rule": "bom"' run.out && grep -qF '"sealed": false' run.out && grep -qF '"exit": 1' run.out &&
  grep -qF '"refusals": [' run.out || fail "seal --json with errors: $(head -c 600 run.out)"
sed 's/Titulaire de pharmacie/Titulaire de pharmacie!/' "$dictionary" >edited.kor
run --json seal edited.kor
expect_rc 0 "seal --json"
grep -qF '"sealed": true' run.out && grep -qF '"line": 734' run.out && grep -qF '"status": 0' run.out &&
  grep -qF '"rule": "length-mismatch"' run.out && grep -qF "\"checksum\": \"SHA-1 : $(tail -c 42 edited.kor | head -c 40)\"" run.out ||
  fail "seal --json: $out"
# A file that verifies already, with an error: left as it is, and refused.
cp notepad.kor verified_notepad.kor
run seal verified_notepad.kor
expect_rc 1 "seal of a verifying file with errors"
expect_err "verified_notepad.kor: refused: 335 errors (bom," "seal of a verifying file with errors"
expect_same notepad.kor verified_notepad.kor "seal of a verifying file with errors"

# Lines ended by LF alone: the new row ends the same way; an unfinished last
# data line is refused, and with --force gets its line end and becomes a row.
tr -d '\r' <"$dictionary" | head -n 733 >lf.kor
printf 'G999\tNote\t\t\t4\tnote' >>lf.kor
cp lf.kor lf.orig
run seal lf.kor
expect_rc 1 "seal LF cut short"
expect_same lf.kor lf.orig "seal LF cut short"
run seal --force lf.kor
expect_rc 0 "seal LF"
expect_any "added a line end to the last line" "seal LF"
run check lf.kor
expect_rc 0 "check sealed LF"
{ cat lf.orig; printf '\n'; } >lf.body
printf 'G999\tChecksum\t\t\t48\tSHA-1 : %s\n' "$(sha1_upper <lf.body)" | cat lf.body - | cmp -s - lf.kor ||
  fail "seal LF: not the old bytes, a LF and the Checksum row"

# A line of 520 characters and its CR LF: refused with its number and length,
# and not sealed.
{
  head -n 2 "$dictionary"
  printf 'G01\tZZ\t\t\t3\t%s\r\n' "$(head -c 509 /dev/zero | tr '\0' a)"
  tail -n +3 "$dictionary"
} >long.kor
cp long.kor long.orig
run check long.kor
expect_rc 1 "check long line"
expect_any "long.kor:3: error: line 3 is 522 characters long" "check long line"
expect_any "[line-too-long]" "check long line"
expect_any "long.kor: refused (status 20)" "check long line"
refused_then_forced long "the library would still refuse it (status 20): line 3 is 522 characters long" 1

# A Checksum row that is not the last line is the one the library compares.
{ head -n 1 "$dictionary"; tail -n 1 "$dictionary"; tail -n +2 "$dictionary"; } >early_row.kor
cp early_row.kor early_row.orig
run check early_row.kor
expect_rc 1 "check early row"
expect_any "line 2 is a Checksum row but not the last line" "check early row"
refused_then_forced early_row "line 2 is a Checksum row but not the last line" 1

# More than 65,535 bytes in front of the Checksum row, whose label carries the
# digest of the first (count mod 65,536) bytes: a 16-bit count would pass it.
head -c "$body_size" "$dictionary" >large.body
while [ "$(size large.body)" -le 65535 ]; do head -c "$body_size" "$dictionary" >>large.body; done
prefix=$(($(size large.body) % 65536))
{ cat large.body; printf 'G999\tChecksum\t\t\t48\tSHA-1 : %s\r\n' "$(head -c $prefix large.body | sha1_upper)"; } >large.kor
cp large.kor large.orig
passing_line=$(LC_ALL=C awk '{ total += length($0) + 1; if (total > 65535) { print NR; exit } }' large.kor)
run check large.kor
expect_rc 1 "check too large"
expect_any "large.kor:$passing_line: error: too large to verify: line $passing_line brings" "check too large"
expect_any "large.kor: refused (status 18)" "check too large"
refused_then_forced large "the library would still refuse it (status 18): too large to verify" 1

# Through a link, the file is sealed and the link stays a link.
cp broken.orig target.kor
ln -s target.kor link.kor
run seal link.kor
expect_rc 0 "seal link"
[ -L link.kor ] || fail "seal link: the link was replaced"
run check target.kor
expect_rc 0 "check link target"

# A reader that closes the pipe early ends the output quietly, by SIGPIPE's
# default action (the reader is gone before the client starts to write).
{ sleep 1; "${client[@]}" export "$dictionary" 2>pipe.err; echo $? >pipe.rc; } | true
wait
[ "$(cat pipe.rc)" -eq 141 ] && [ ! -s pipe.err ] || fail "closed pipe: exit $(cat pipe.rc), stderr $(cat pipe.err)"

# Usage errors and files that cannot be read.
run check
expect_rc 2 "check without a file"
run seal a.kor b.kor
expect_rc 2 "seal with two files"
run check missing.kor
expect_rc 3 "check missing"
expect_any "cannot open missing.kor" "check missing"
run seal missing.kor
expect_rc 3 "seal missing"
mkdir folder.kor
run check folder.kor
expect_rc 3 "check folder"
run seal folder.kor
expect_rc 3 "seal folder"
expect_err "folder.kor: it is a folder, not a regular file" "seal folder"

finish cli_maintenance_test

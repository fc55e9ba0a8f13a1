#!/usr/bin/env bash
# One load reads one file, on the real file system: while a writer rewrites
# the dictionary file in place, page by page with no pause, or a replacer
# renames a whole new file into place every 2 ms, a probe loads the library
# afresh LOADS times and counts what the loads answered.
#   file_churn_test.sh SOURCE_DIR WORK_DIR inplace|rename LOADS PROBE...
# PROBE... runs file_churn_probe (under Wine: wine-run.sh file_churn_probe.exe);
# with KORTAB_CHURN_FOLDER_PREFIX=Z: the probe is handed WORK_DIR as Wine sees it.
# No load may answer status 0 with a mixed dictionary, nor any status but 0
# or 18; under the renames, fewer than 1 load in KORTAB_CHURN_LOADS_PER_FALLBACK
# (2,000 unless set; 0 only counts them) may fall back. A rename leaves the
# file that a load began to read whole and open, and the load reads that
# one again, so no rename makes a load fall back, however long it takes.
set -uo pipefail
source=$1
work=$2
mode=$3
loads=$4
shift 4

rm -rf "$work" && mkdir -p "$work" || exit 1
file="$work/DICO-FR.KOR"

# `body` followed by the Checksum row that makes it verify.
seal() {
  local digest
  digest=$(sha1sum "$1" | cut -c1-40 | tr a-f A-F)
  { cat "$1"; printf 'G999\tChecksum\t\t\t48\tSHA-1 : %s\r\n' "$digest"; }
}
head -n -1 "$source/data/DICO-FR.KOR" >"$work/body-a"
sed -e 's/^\(G999\tVersion\t.*Version : 01\.\)07/\108/' -e 's/^\(G05\tDa\t\t\t10\t\)Assistant \r$/\1Assistante\r/' \
  "$work/body-a" >"$work/body-b"
seal "$work/body-a" >"$work/version-a.kor"
seal "$work/body-b" >"$work/version-b.kor"
if cmp -s "$work/version-a.kor" "$work/version-b.kor" ||
   [ "$(stat -c %s "$work/version-a.kor")" != "$(stat -c %s "$work/version-b.kor")" ]; then
  echo "FAIL: the two versions are not two of the same length"
  exit 1
fi
cp "$work/version-a.kor" "$file"

# The writer and the replacer, in Perl (part of every Debian system), so
# that a rename under Wine is the host's own, which no open handle holds up.
perl -e '
  use strict;
  my ($mode, $target, @sources) = @ARGV;
  my @versions;
  for my $source (@sources) {
    open(my $in, "<:raw", $source) or die "$source: $!";
    local $/;
    push @versions, scalar <$in>;
  }
  my $changes = 0;
  $SIG{TERM} = sub { print STDERR "churn: $changes changes\n"; exit 0 };
  for (;;) {
    for my $bytes (@versions) {
      if ($mode eq "inplace") {
        open(my $out, "+<:raw", $target) or die "$target: $!";
        for (my $at = 0; $at < length $bytes; $at += 4096) {
          sysseek($out, $at, 0) or die;
          defined syswrite($out, substr($bytes, $at, 4096)) or die "$target: $!";
        }
        close $out;
      } else {
        open(my $out, ">:raw", "$target.new") or die "$target.new: $!";
        defined syswrite($out, $bytes) or die "$target.new: $!";
        close $out or die;
        rename("$target.new", $target) or die "rename: $!";
        select(undef, undef, undef, 0.002);
      }
      ++$changes;
    }
  }' "$mode" "$file" "$work/version-b.kor" "$work/version-a.kor" &
churn=$!
trap 'kill "$churn" 2>/dev/null; wait "$churn" 2>/dev/null' EXIT

started=$(date +%s%N)
counts=$("$@" "${KORTAB_CHURN_FOLDER_PREFIX:-}$work" "$loads" | tr -d '\r')
status=$?
ended=$(date +%s%N)
kill "$churn" && wait "$churn"
trap - EXIT
echo "$mode: $counts ($(((ended - started) / 1000000)) ms)"
[ "$status" -eq 0 ] || { echo "FAIL: the probe exited $status"; exit 1; }

read -r _ total _ whole _ mixed _ fallback _ other <<<"$counts"
failures=0
[ "$total" = "$loads" ] || { echo "FAIL: $total loads, expected $loads"; failures=1; }
[ "$mixed" -eq 0 ] || { echo "FAIL: $mixed loads answered status 0 with a mixed dictionary"; failures=1; }
[ "$other" -eq 0 ] || { echo "FAIL: $other loads answered neither 0 nor 18"; failures=1; }
per_fallback=${KORTAB_CHURN_LOADS_PER_FALLBACK:-2000}
if [ "$mode" = rename ] && [ "$per_fallback" -ne 0 ] && [ $((fallback * per_fallback)) -ge "$loads" ]; then
  echo "FAIL: $fallback of $loads loads fell back under the renames (fewer than 1 in $per_fallback may)"
  failures=1
fi
exit "$failures"

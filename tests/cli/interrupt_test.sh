#!/usr/bin/env bash
# seal and build killed at random moments: the file is always the old one or
# the new one, and nothing else is left in the folder after SIGTERM, SIGHUP or
# SIGINT. A SIGKILL leaves a temporary file only while it has a name (without
# /proc, from the start; otherwise between its naming and the rename): check
# reports it, and the next replacement removes it. The named case needs root (a
# mount namespace in which /proc is hidden) and is skipped without it.
#   interrupt_test.sh WORK_FOLDER DICTIONARY KORTAB [ROUNDS]
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
work=$1
dictionary=$2
client=("$3")
rounds=${4:-40}
rm -rf "$work"
mkdir -p "$work"
cp "$dictionary" "$work/sealed.kor"
cd "$work" || exit 1
. "$here/support/cli_helpers.sh"

sed '$ s/SHA-1 : ./SHA-1 : 0/' sealed.kor >unsealed.kor
cmp -s unsealed.kor sealed.kor && sed -i '$ s/SHA-1 : 0/SHA-1 : 1/' unsealed.kor
"${client[@]}" export sealed.kor -o source.txt >/dev/null 2>&1 || fail "export for the source"
# build's old file: a sealed dictionary that differs from what build writes.
sed 's/Version : /Version : old /' source.txt >old-source.txt
"${client[@]}" build old-source.txt -o built-old.kor >/dev/null 2>&1 || fail "build of the old file"

# One command's whole run takes some milliseconds; the kills land all over it.
run_time_us() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

# interrupt KIND SIGNAL ROUNDS [named]: starts seal or build on a fresh copy
# ROUNDS times, sends SIGNAL after a random delay within one run's time, and
# judges what is left in the folder.
interrupt() {
  local kind=$1 signal=$2 count=$3 named=${4:-}
  local folder="$kind-$signal${named:+-named}"
  mkdir -p "$folder"
  local old new command
  if [ "$kind" = seal ]; then
    old=unsealed.kor new=sealed.kor
  else
    old=built-old.kor new=sealed.kor
  fi
  cp "$old" "$folder/DICO-FR.KOR"
  if [ "$kind" = seal ]; then command=(seal "$folder/DICO-FR.KOR"); else command=(build source.txt -o "$folder/DICO-FR.KOR"); fi
  local span
  span=$(run_time_us "${client[@]}" "${command[@]}")
  local left=0 i
  for ((i = 0; i < count; i++)); do
    cp "$old" "$folder/DICO-FR.KOR"
    "${client[@]}" "${command[@]}" >/dev/null 2>&1 &
    local pid=$!
    local delay=$((RANDOM * 32768 + RANDOM))
    delay=$((delay % (span + 1)))
    sleep "$(printf '0.%06d' "$delay")"
    kill -s "$signal" $pid 2>/dev/null
    wait $pid 2>/dev/null
    if ! cmp -s "$folder/DICO-FR.KOR" "$old" && ! cmp -s "$folder/DICO-FR.KOR" "$new"; then
      fail "$kind $signal round $i: the file is neither the old one nor the new one"
    fi
    local extra
    extra=$(ls -A "$folder" | grep -vx DICO-FR.KOR)
    if [ -n "$extra" ]; then
      # An unnamed temporary file gets its name just before the rename: a
      # SIGKILL that falls between the two leaves it too, complete.
      if [ "$signal" = KILL ]; then
        left=$((left + 1))
        "${client[@]}" check "$folder/DICO-FR.KOR" >run.out 2>&1
        grep -qF "is left over from an interrupted replacement" run.out ||
          fail "$kind KILL round $i: check does not report $extra: $(cat run.out)"
        cp "$old" "$folder/DICO-FR.KOR"
        "${client[@]}" "${command[@]}" >run.out 2>&1
        grep -qF "removed $folder/DICO-FR.KOR.kortab-new" run.out ||
          fail "$kind KILL round $i: the next $kind does not remove $extra: $(cat run.out)"
        no_leftovers "$kind KILL round $i, after the next $kind" "$folder"
        rm -f "$folder"/DICO-FR.KOR.kortab-new*
      else
        fail "$kind $signal round $i: left in the folder: $extra"
        rm -f "$folder"/DICO-FR.KOR.kortab-new*
      fi
    fi
  done
  echo "$kind $signal${named:+ (named temporary)}: $count rounds within ${span} us, $left leftovers reported and removed"
}

# caught KIND SIGNAL: sends SIGNAL to seal or build as soon as its named
# temporary file appears. After SIGKILL the leftover is sure to be there:
# check reports it and the next run removes it. After SIGTERM or SIGHUP the
# command has removed it itself.
caught() {
  local kind=$1 signal=$2 folder="$1-caught-$2" old command
  mkdir -p "$folder"
  if [ "$kind" = seal ]; then old=unsealed.kor; else old=built-old.kor; fi
  if [ "$kind" = seal ]; then command=(seal "$folder/DICO-FR.KOR"); else command=(build source.txt -o "$folder/DICO-FR.KOR"); fi
  local attempt seen=""
  for ((attempt = 0; attempt < 50; attempt++)); do
    [ -n "$seen" ] && break
    cp "$old" "$folder/DICO-FR.KOR"
    "${client[@]}" "${command[@]}" >/dev/null 2>&1 &
    local pid=$!
    while kill -0 $pid 2>/dev/null && [ ! -e "$folder/DICO-FR.KOR.kortab-new" ]; do :; done
    [ -e "$folder/DICO-FR.KOR.kortab-new" ] && seen=yes
    kill -s "$signal" $pid 2>/dev/null
    wait $pid 2>/dev/null
  done
  if [ -z "$seen" ]; then
    fail "$kind: never caught with its named temporary file"
    return
  fi
  cmp -s "$folder/DICO-FR.KOR" "$old" || cmp -s "$folder/DICO-FR.KOR" sealed.kor ||
    fail "$kind caught by $signal: the file is neither the old one nor the new one"
  if [ "$signal" != KILL ]; then
    no_leftovers "$kind caught by $signal" "$folder"
    echo "$kind $signal with its named temporary file: nothing left"
    return
  fi
  [ -e "$folder/DICO-FR.KOR.kortab-new" ] || { fail "$kind caught by KILL: no leftover"; return; }
  "${client[@]}" check "$folder/DICO-FR.KOR" >run.out 2>&1
  grep -qF "$folder/DICO-FR.KOR.kortab-new is left over from an interrupted replacement" run.out ||
    fail "$kind caught: check does not report the leftover: $(cat run.out)"
  cp "$old" "$folder/DICO-FR.KOR"
  "${client[@]}" "${command[@]}" >run.out 2>&1
  grep -qF "removed $folder/DICO-FR.KOR.kortab-new, left over from an interrupted replacement" run.out ||
    fail "$kind caught: the next $kind does not remove the leftover: $(cat run.out)"
  cmp -s "$folder/DICO-FR.KOR" sealed.kor || fail "$kind caught: the next $kind did not write the file"
  no_leftovers "$kind caught, after the next $kind" "$folder"
  echo "$kind KILL with its named temporary file: reported, then removed"
}

for kind in seal build; do
  for signal in KILL TERM HUP INT; do interrupt $kind $signal "$rounds"; done
done

if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  # The same, with /proc hidden so that the temporary file is named.
  export -f interrupt caught run_time_us fail no_leftovers
  # A sanitizer's run-time reads its options from /proc and cannot run
  # without it: those builds skip these rounds.
  unshare --mount --propagation private bash -c '
    mount -t tmpfs none /proc || exit 1
    if ! "$1" --version >/dev/null 2>&1; then
      echo "interrupt_test: the client does not run without /proc (a sanitizer build); the named rounds are skipped"
      exit 0
    fi
    client=("$1"); rounds=$2; failures=0
    for kind in seal build; do
      for signal in KILL TERM HUP; do interrupt $kind $signal "$rounds" named; done
      for signal in KILL TERM HUP; do caught $kind $signal; done
    done
    exit $((failures > 0))' named "${client[0]}" "$rounds" || fail "the named-temporary rounds failed"
else
  echo "interrupt_test: the named temporary file's rounds need root; skipped"
fi

finish interrupt_test

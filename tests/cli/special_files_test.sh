#!/usr/bin/env bash
# A named pipe, a folder or a device never holds up the client or the
# library. Given as FILE to any command, each is refused at once with the
# reason and exit status 3. At the dictionary's place, the library answers
# from its built-in dictionary with status 2, and where says why. Every run
# is bounded by a timeout, so that a blocking open fails the test rather
# than hanging it.
#   special_files_test.sh WORK_FOLDER DICTIONARY KORTAB
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
work=$1
dictionary=$2
client=(timeout 10 "$3")
rm -rf "$work"
mkdir -p "$work"
cp "$dictionary" "$work/good.kor"
cd "$work" || exit 1
. "$here/support/cli_helpers.sh"
"${client[@]}" export good.kor -o source.txt >/dev/null 2>&1 || fail "export for the source"

mkfifo pipe.kor
mkdir folder.kor
ln -s /dev/null device.kor
declare -A kind=([pipe.kor]="a named pipe (FIFO)" [folder.kor]="a folder" [device.kor]="a character device")

# Every command that reads a file named on its command line, FILE in the
# place of each file it reads.
commands=(
  "check FILE" "check --strict FILE" "seal FILE" "seal --force FILE" "export FILE" "export FILE -o out.txt"
  "build FILE -o out.kor" "diff FILE good.kor" "diff good.kor FILE" "install FILE" "install --dry-run FILE"
  "--file FILE version" "--file FILE tables" "--file FILE info G05" "--file FILE label G05 Da"
  "--file FILE rows G05" "--json check FILE"
)
for file in pipe.kor folder.kor device.kor; do
  for command in "${commands[@]}"; do
    # shellcheck disable=SC2086
    run ${command//FILE/$file}
    expect_rc 3 "$command on $file"
    expect_err "$file: it is ${kind[$file]}, not a regular file" "$command on $file"
  done
done
# The files written are refused too: never opened, never replaced.
for file in pipe.kor device.kor; do
  for command in "build source.txt -o FILE" "export good.kor -o FILE"; do
    # shellcheck disable=SC2086
    run ${command//FILE/$file}
    expect_rc 3 "$command on $file"
    expect_err "is ${kind[$file]}, not a regular file" "$command on $file"
  done
done
[ -p pipe.kor ] || fail "the pipe was replaced"

# At the dictionary's place, through the library's search: the Windows folder,
# where the library looks when no coffre folder exists (a machine that has
# one is left alone).
if [ -e /var/lib/velmora/qem/coffre ]; then
  echo "special_files_test: this machine has a coffre folder; the library's place is not tried"
else
  for file in pipe.kor folder.kor device.kor; do
    rm -rf place && mkdir place
    case $file in
      pipe.kor) mkfifo place/DICO-FR.KOR ;;
      folder.kor) mkdir place/DICO-FR.KOR ;;
      device.kor) ln -s /dev/null place/DICO-FR.KOR ;;
    esac
    WINDIR=$work/place run version
    expect_rc 0 "version with $file at the library's place"
    expect_out "status: 2 (built-in dictionary: no dictionary file could be opened)" "version with $file at the library's place"
    WINDIR=$work/place run label G05 Da
    expect_rc 0 "label with $file at the library's place"
    WINDIR=$work/place run where
    expect_rc 1 "where with $file at the library's place"
    expect_out "DICO-FR.KOR: cannot be opened: it is ${kind[$file]}, not a regular file (status 2)" \
      "where with $file at the library's place"
  done
fi

finish special_files_test

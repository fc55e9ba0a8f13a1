#!/usr/bin/env bash
# The commands of the documents, run as written. In the repository's
# README.md every ```sh block runs; in the other documents, the blocks fenced
# ```sh runnable. A block fenced with a language and a file name (```c first.c)
# is written to that file, for the commands after it.
#
# Each document runs top to bottom, as a reader would follow it, in one shell
# (a cd or an export carries on to the next command), in a scratch copy of the
# sources: build/native there is the built tree, and `kortab` on the PATH is
# its client. EDITOR is `true` (an edit that changes nothing), MANPAGER `cat`.
#
# A command must exit 0, or a status that its own comment names ("exit 1
# when ..."). Lines that end with \, &&, || or | go on to the next line.
#
# The README's two Quick start commands are skipped: `scripts/test-all` runs
# the tests, this one among them, so running it here would recurse, and
# `scripts/kortab` builds a second tree of the client. With
# KORTAB_DOCS_QUICK_START=1, `scripts/kortab` runs too, building its client in
# the scratch copy; `scripts/test-all` is run by CI itself (.ci/run).
#   doc_commands_test.sh SOURCE_DIR BUILD_DIR KORTAB WORK_DIR DOCUMENT...
set -uo pipefail
source_dir=$1 build_dir=$2 kortab=$3 work=$4
shift 4

rm -rf "$work" && mkdir -p "$work/bin" "$work/home" || exit 1
ln -s "$kortab" "$work/bin/kortab" || exit 1

failed=() run=0 skipped=0
fail() {  # fail WHERE MESSAGE...
  failed+=("$1")
  shift
  echo "FAIL: $*" >&2
}

# The blocks of one document, as records on standard output:
#   C LINE EXPECTED<TAB>COMMAND (newlines as \x01), or F NAME<TAB>TEXT, or E LINE
extract() {  # extract DOCUMENT ALL_SH_BLOCKS
  awk -v all="$2" '
    function flush() {
      if (command == "") return
      gsub(/\n/, "\001", command)
      printf "C %d %s\t%s\n", start, expected, command
      command = ""
    }
    !inside && /^```/ {
      inside = 1; kind = ""; fence = NR
      n = split(substr($0, 4), info, " ")
      if (info[1] == "sh" && (all == "yes" || info[2] == "runnable")) kind = "run"
      else if (n == 2 && info[1] != "sh") { kind = "file"; name = info[2]; text = "" }
      next
    }
    inside && /^```[[:space:]]*$/ {
      if (kind == "run") flush()
      if (kind == "file") { gsub(/\n/, "\001", text); printf "F %s\t%s\n", name, text }
      inside = 0
      next
    }
    inside && kind == "file" { text = text $0 "\n"; next }
    inside && kind == "run" {
      if (command == "") {
        if ($0 ~ /^[[:space:]]*(#.*)?$/) next
        start = NR; expected = "0"
      }
      line = $0
      # The statuses that the trailing comment allows.
      if (match(line, /[[:space:]]#[^"'\'']*$/)) {
        comment = substr(line, RSTART)
        code = substr(line, 1, RSTART - 1)
        while (match(comment, /exit [0-9]+/)) {
          expected = expected "," substr(comment, RSTART + 5, RLENGTH - 5)
          comment = substr(comment, RSTART + RLENGTH)
        }
      } else code = line
      command = command (command == "" ? "" : "\n") line
      if (code !~ /(\\|&&|\|\||\|)[[:space:]]*$/) flush()
    }
    END { if (inside) printf "E %d\n", fence }
  ' "$1"
}

run_document() {  # run_document DOCUMENT
  local document=$1 name tree all=no
  name=${document#"$source_dir"/}
  [ "$document" = "$source_dir/README.md" ] && all=yes
  tree="$work/$(tr '/' '_' <<<"$name")"
  mkdir -p "$tree" &&
    tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$tree" -xf - &&
    mkdir -p "$tree/build" && ln -s "$build_dir" "$tree/build/native" ||
    { fail "$name" "cannot make a scratch copy for $name"; return; }

  local records
  records=$(extract "$document" "$all") || { fail "$name" "cannot read $name"; return; }
  # The commands run in a shell of their own, in the scratch copy.
  local result
  result=$(cd "$tree" && export PATH="$work/bin:$PATH" HOME="$work/home" EDITOR=true \
             MANPAGER=cat MANWIDTH=80 CMAKE_BUILD_PARALLEL_LEVEL=2 && set +u &&
    while IFS= read -r record; do
      case "$record" in
        '') continue ;;
        E*) echo "FAIL $name:${record#E } the block opened here is never closed"; continue ;;
        F*)
          file=${record#F }
          printf '%s' "${file#*$'\t'}" | tr '\001' '\n' >"${file%%$'\t'*}"
          continue
          ;;
      esac
      header=${record%%$'\t'*} command=$(tr '\001' '\n' <<<"${record#*$'\t'}")
      read -r _ line expected <<<"$header"
      first_word=${command%%[[:space:]]*} shown=${command//$'\n'/ }
      if [ "$all" = yes ] && { [ "$first_word" = scripts/test-all ] ||
        { [ "$first_word" = scripts/kortab ] && [ "${KORTAB_DOCS_QUICK_START:-}" != 1 ]; }; }; then
        echo "SKIP $name:$line $shown"
        continue
      fi
      printf '%s\n' "$command" >"$work/command.sh"
      # shellcheck disable=SC1091
      source "$work/command.sh" >"$work/output" 2>&1 </dev/null
      status=$?
      if [[ ",$expected," == *",$status,"* ]]; then
        echo "OK $name:$line $shown"
      else
        echo "FAIL $name:$line $shown (exit $status, expected ${expected//,/ or })"
        sed 's/^/    | /' "$work/output" | tail -n 20
      fi
    done <<<"$records"
    echo END)
  # A command that ends the shell (an exit) would silently skip the rest.
  [[ $result == *$'\n'END || $result == END ]] || fail "$name" "the commands of $name ended before the last one"
  while IFS= read -r report; do
    case "$report" in
      '' | END) ;;
      OK*) run=$((run + 1)); echo "ran ${report#OK }" ;;
      SKIP*) skipped=$((skipped + 1)); echo "skipped (Quick start) ${report#SKIP }" ;;
      FAIL*)
        where=${report#FAIL }
        fail "${where%% *}" "$where"
        ;;
      *) echo "$report" >&2 ;;
    esac
  done <<<"$result"
}

for document in "$@"; do
  case "$document" in /*) ;; *) document="$source_dir/$document" ;; esac
  [ -f "$document" ] || { fail "$document" "no document $document"; continue; }
  run_document "$document"
done

[ "$run" -gt 0 ] || fail none "no command was found to run"
echo "$run commands ran, $skipped skipped"
if [ ${#failed[@]} -ne 0 ]; then
  echo "${#failed[@]} commands failed: ${failed[*]}" >&2
  exit 1
fi
echo "every command of the documents runs as written"

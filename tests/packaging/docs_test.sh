#!/usr/bin/env bash
# The man page and the bash completion against the client itself: every
# command and option that `kortab --help` (and each command's --help) shows
# must be in both, the man page must render without a warning, and the
# completion must offer the dictionary's real table names.
#   docs_test.sh KORTAB MAN_PAGE COMPLETION WORK_DIR
set -uo pipefail
kortab=$1 man_page=$2 completion=$3 work=$4
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Commands: the first word of each line of the help's command list. Options:
# every -x or --word that the help text names.
help=$("$kortab" --help) || { echo "kortab --help failed" >&2; exit 1; }
mapfile -t commands < <(awk 'tolower($0) ~ /^[a-z ]*commands:$/ { list = 1; next }
                              list && /^[[:space:]]*$/ { list = 0 }
                              list && /^[[:space:]]+[a-z]/ { print $1 }' <<<"$help")
options_of() { grep -oE '(^|[ ,[])--?[A-Za-z][A-Za-z0-9-]*' <<<"$1" | sed 's/^[ ,[]//' | sort -u; }
mapfile -t global_options < <(options_of "$help")
if [ ${#commands[@]} -lt 2 ] || [ ${#global_options[@]} -lt 2 ]; then
  echo "cannot read the commands and options from kortab --help:" >&2
  echo "$help" >&2
  exit 1
fi
echo "commands: ${commands[*]}"
echo "options: ${global_options[*]}"

# The man page renders without a warning, through groff and through man.
warnings=$(groff -man -Tutf8 -ww -z "$man_page" 2>&1)
[ -z "$warnings" ] || fail "groff warns about the man page: $warnings"
warnings=$(MANPAGER=cat MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns about the man page: $warnings"

# The examples keep one command a line, and the dictionary file's name is
# never broken at its hyphen, whatever the width.
rendered=$(MANPAGER=cat MANWIDTH=80 man -l "$man_page" 2>/dev/null)
grep -qx '  *kortab build dico.txt -o DICO-FR.new' <<<"$rendered" ||
  fail "the man page's EXAMPLES do not keep one command a line"
for width in 40 50 60 70 80; do
  MANPAGER=cat MANWIDTH=$width man -l "$man_page" 2>/dev/null | grep -q 'DICO-$' &&
    fail "the man page breaks DICO-FR.KOR at its hyphen at width $width"
done

# ...and holds an entry for every command in its COMMANDS section, and every
# option in bold.
commands_section=$(sed -n '/^\.SH COMMANDS/,/^\.SH /p' "$man_page")
for command in "${commands[@]}"; do
  grep -q "^\\\\fB$command\\\\fR" <<<"$commands_section" ||
    fail "the man page's COMMANDS section has no entry for $command"
done

# The completion, driven as bash drives it.
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$completion"
complete_line() {  # complete_line WORD...: COMPREPLY for the last word
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _kortab
}
offers() {  # offers WORD: whether COMPREPLY holds WORD
  local offered
  for offered in "${COMPREPLY[@]}"; do [ "$offered" = "$1" ] && return 0; done
  return 1
}

complete_line "$kortab" ""
for command in "${commands[@]}"; do
  offers "$command" || fail "the completion does not offer the command $command"
done
# Every option, from the main help or a command's, is in the man page and is
# offered either before a command or after one that takes it.
declare -A offered_after
complete_line "$kortab" -
offered_after[" "]=" ${COMPREPLY[*]} "
all_options=("${global_options[@]}")
for command in "${commands[@]}"; do
  complete_line "$kortab" "$command" -
  offered_after[$command]=" ${COMPREPLY[*]} "
  mapfile -t -O ${#all_options[@]} all_options < <(options_of "$("$kortab" "$command" --help 2>/dev/null)")
done
for option in $(printf '%s\n' "${all_options[@]}" | sort -u); do
  grep -qF -- "\\fB$option\\fR" "$man_page" || fail "the man page does not name the option $option"
  found=""
  for context in "${!offered_after[@]}"; do
    [[ ${offered_after[$context]} == *" $option "* ]] && found=yes
  done
  [ -n "$found" ] || fail "the completion never offers the option $option"
done

# After a command, only what that command takes: the file commands refuse
# the global options that are for the queries.
refused_after() {  # refused_after COMMAND OPTION...
  local command=$1 option
  shift
  for option in "$@"; do
    [[ ${offered_after[$command]} == *" $option "* ]] && fail "the completion offers $option after $command, which refuses it"
  done
}
refused_after build --raw --file --version
refused_after export --json --raw --file
refused_after seal --raw --file
refused_after install --raw --file
refused_after check --file
refused_after label --strict --force -o
[[ ${offered_after[label]} == *" --file "* ]] || fail "the completion does not offer --file after label"

# Table names come from the dictionary through the very program completed.
expected=$("$kortab" tables | cut -f1 | grep '^G1' | sort)
complete_line "$kortab" info G1
offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
[ -n "$expected" ] && [ "$offered" = "$expected" ] ||
  fail "kortab info G1<tab> offers '${offered//$'\n'/ }', expected '${expected//$'\n'/ }'"
complete_line "$kortab" --raw rows NOM_
offers NOM_TABLE && offers NOM_CHAMP || fail "kortab --raw rows NOM_<tab> offers '${COMPREPLY[*]}'"

# A command that takes a file completes file names, and so does --file; the
# tables then come from that file.
rm -rf "$work" && mkdir -p "$work"
printf 'NOM_TABLE\tNOM_TABLE\t\t\t6\tTables\nNOM_TABLE\tG77\t\t\t5\tEssai\nNOM_TABLE\tG999\t\t\t7\tFichier\nG77\t01\t\t\t2\tUn\n' \
  >"$work/DICO-FR.KOR"
"$kortab" seal "$work/DICO-FR.KOR" >/dev/null || fail "kortab seal cannot seal the test's dictionary"
complete_line "$kortab" check "$work/DICO"
offers "$work/DICO-FR.KOR" || fail "kortab check FILE<tab> offers '${COMPREPLY[*]}'"
complete_line "$kortab" build -o "$work/out" "$work/DICO"
offers "$work/DICO-FR.KOR" || fail "kortab build -o OUT SOURCE<tab> offers '${COMPREPLY[*]}'"
complete_line "$kortab" --file "$work/DICO"
offers "$work/DICO-FR.KOR" || fail "kortab --file FILE<tab> offers '${COMPREPLY[*]}'"
complete_line "$kortab" --file "$work/DICO-FR.KOR" info G7
[ "${COMPREPLY[*]}" = G77 ] || fail "kortab --file FILE info G7<tab> offers '${COMPREPLY[*]}', expected G77"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "the man page and the completion cover every command and option"

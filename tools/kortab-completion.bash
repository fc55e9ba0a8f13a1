# bash completion for kortab(1): commands, options, table names (from
# `kortab tables`) and files. Installed as
# /usr/share/bash-completion/completions/kortab.

# Options that every command takes.
_kortab_global_options="--raw --json --file --help -h --version"

# Options whose value is a file name.
_kortab_file_options="--file -o --output"

# One line a command: its name, what its first argument is (table, file or
# none) and the options of its own. Adding a command is one line here.
_kortab_command_table="
version none
tables none
info table
label table
rows table
check file --strict
seal file --force
where none
export file -o --output --force
build file -o --output --strict --force
diff files
install file --strict --force --dry-run
"

_kortab() {
  local cur prev words cword
  _init_completion || return

  if [[ " $_kortab_file_options " == *" $prev "* ]]; then
    _filedir
    return
  fi

  # The command is the first word that is not an option or an option's
  # value; after "--" every word is an argument. The table names come from
  # the dictionary that the command would read, --file's when it is given.
  local i command="" position=0 options_ended="" source=()
  for ((i = 1; i < cword; i++)); do
    if [[ -z $options_ended && " $_kortab_file_options " == *" ${words[i]} "* ]]; then
      [[ ${words[i]} == --file ]] && source=(--file "${words[i + 1]}")
      ((i++))
      continue
    fi
    case ${options_ended}${words[i]} in
      --) options_ended=yes ;;
      -*) ;;
      *)
        if [[ -z $command ]]; then
          command=${words[i]}
        else
          ((position++))
        fi
        ;;
    esac
  done

  local kind="" options="" name line
  while read -r name line; do
    if [[ -n $name && $name == "$command" ]]; then
      read -r kind options <<<"$line"
    fi
  done <<<"$_kortab_command_table"

  if [[ -z $options_ended && $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$_kortab_global_options $options" -- "$cur"))
    return
  fi
  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$(cut -d' ' -f1 <<<"$_kortab_command_table")" -- "$cur"))
    return
  fi
  case $kind in
    table)
      if ((position == 0)); then
        local tables
        tables=$("${words[0]}" "${source[@]}" tables 2>/dev/null | cut -f1)
        COMPREPLY=($(compgen -W "$tables" -- "$cur"))
      fi
      ;;
    file)
      ((position == 0)) && _filedir
      ;;
    files)
      _filedir
      ;;
  esac
}

complete -F _kortab kortab

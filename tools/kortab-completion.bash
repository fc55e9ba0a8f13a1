# bash completion for kortab(1): commands, options, table names (from
# `kortab tables`) and files. Installed as
# /usr/share/bash-completion/completions/kortab.

# The options written before a command.
_kortab_global_options="--raw --json --file --help -h --version -V"

# Options whose value is a file name.
_kortab_file_options="--file -o --output"

# One line a command: its name, what its arguments are (a table, one file,
# files, a command, or none) and the options that it takes, the global ones it accepts
# after its name among them. Adding a command is one line here.
_kortab_command_table="
version none --raw --json --file
tables none --raw --json --file
info table --raw --json --file
label table --raw --json --file
rows table --raw --json --file
check files --strict --raw --json
seal file --strict --force --json
where none --raw --json
export file -o --output --force
build file -o --output --strict --force --json
diff files --contents --raw --json
install file --strict --force --dry-run --allow-unreadable --json
help command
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
    if [[ -z $command ]]; then
      COMPREPLY=($(compgen -W "$_kortab_global_options" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
    fi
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
    command)
      ((position == 0)) && COMPREPLY=($(compgen -W "$(cut -d' ' -f1 <<<"$_kortab_command_table")" -- "$cur"))
      ;;
  esac
}

complete -F _kortab kortab

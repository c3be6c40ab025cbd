# Bash completion for vortrane: its options and commands, each command's
# own options and the values of those that take one, and each operand by
# its kind: the save numbers of the savefiles in the directory the command
# will work in (the one given with -C, where there is one), and behind one,
# the numbers of the backups or the armies of that save there.

# The commands as the program's table gives them, in its order, one a row:
# the name, the command's own options, then after the ":" its operands in
# the order typed, each a save, army or backup number, a "?" behind one
# that may be left out. An option that takes a value lists the values
# behind an "=".
_vortrane_commands=(
  "extract                           : save"
  "edit                              : save army"
  "build   --force                   : save"
  "install --force                   : save"
  "check   --json                    : save"
  "diff    --color=always,auto,never : save"
  "show    --json                    : save"
  "list    --json                    :"
  "restore                           : save backup?"
)
# The tool's own options, which stand before the command.
_vortrane_tool_options=(-C --directory -h --help --version)

# The row of command $1, into the caller's arrays options and operands;
# fails, with both left as they are, for a word that names no command.
_vortrane_command() {
  local row rest
  for row in "${_vortrane_commands[@]}"; do
    [[ ${row%% *} == "$1" ]] || continue
    rest=${row#"$1"}
    IFS=' ' read -ra options <<<"${rest%%:*}"
    IFS=' ' read -ra operands <<<"${rest#*:}"
    return 0
  done
  return 1
}

# Whether option $1 takes a value in any command's row.
_vortrane_takes_value() {
  local IFS=' '
  [[ " ${_vortrane_commands[*]} " == *" $1="* ]]
}

# The values that option $1 takes among the caller's options, one a line.
_vortrane_values() {
  local option values
  for option in "${options[@]}"; do
    [[ $option == "$1="* ]] || continue
    IFS=, read -ra values <<<"${option#*=}"
    printf '%s\n' "${values[@]}"
  done
}

# The save numbers of the savefiles in directory $1, in any letter case:
# only names whose ending is a save number's form, so that savegame.x and
# the backups are not offered.
_vortrane_save_numbers() {
  local dir=$1 path name number
  local restore_nocase restore_nullglob
  restore_nocase=$(shopt -p nocaseglob)
  restore_nullglob=$(shopt -p nullglob)
  shopt -s nocaseglob nullglob
  for path in "$dir"/savegame.*; do
    [[ -f $path ]] || continue
    name=${path##*/}
    number=${name#*.}
    [[ $number =~ ^[+-]?([0-9]+|\$[0-9A-Fa-f]+)$ ]] || continue
    printf '%s\n' "$number"
  done
  eval "$restore_nocase"
  eval "$restore_nullglob"
}

# The numbers of the backups of savegame.$2 in directory $1, in any letter
# case: 1 for savegame.$2.bak, K for savegame.$2.K.bak. Only a regular file,
# not a link, can be restored.
_vortrane_backup_numbers() {
  local dir=$1 save=savegame.$2 path name middle
  local restore_nocase restore_nullglob
  restore_nocase=$(shopt -p nocaseglob)
  restore_nullglob=$(shopt -p nullglob)
  shopt -s nocaseglob nullglob
  for path in "$dir/$save".bak "$dir/$save".*.bak; do
    [[ -f $path && ! -L $path ]] || continue
    name=${path##*/}
    middle=${name:${#save}:${#name}-${#save}-4}
    if [[ -z $middle ]]; then
      echo 1
    elif [[ $middle =~ ^\.([1-9][0-9]{0,8})$ && ${BASH_REMATCH[1]} != 1 ]]; then
      echo "${BASH_REMATCH[1]}"
    fi
  done
  eval "$restore_nocase"
  eval "$restore_nullglob"
}

# The army numbers of savegame.$2 in directory $1, as the program on the
# line, $3, lists them in its show --json; nothing where it cannot.
_vortrane_army_numbers() {
  "$3" -C "$1" show --json -- "$2" 2>/dev/null |
    sed -n 's/^ *"army": \([0-9][0-9]*\),*$/\1/p'
}

# Word $1 as the shell will read it, into the variable named $2: quotes and
# backslashes taken away, a leading ~ made the home directory. Nothing in it
# is expanded, so that no text on the line runs.
_vortrane_dequote() {
  local word=$1 plain="" quote="" c i
  [[ $word == "~" || $word == "~/"* ]] && word=$HOME${word#\~}
  for ((i = 0; i < ${#word}; i++)); do
    c=${word:i:1}
    if [[ $quote == "'" ]]; then
      [[ $c == "'" ]] && quote="" || plain+=$c
    elif [[ $c == '\' ]] &&
      [[ -z $quote || ${word:i+1:1} == [\$\`\"\\] ]]; then
      ((i++))
      plain+=${word:i:1}
    elif [[ $quote == '"' ]]; then
      [[ $c == '"' ]] && quote="" || plain+=$c
    elif [[ $c == "'" || $c == '"' ]]; then
      quote=$c
    else
      plain+=$c
    fi
  done
  printf -v "$2" '%s' "$plain"
}

# The words on standard input that begin with $1, quoted for the command
# line; unlike compgen -W, this expands nothing in them, so that a save
# number such as $1f stays itself.
_vortrane_matching() {
  local word quoted
  while IFS= read -r word; do
    [[ $word == "$1"* ]] || continue
    printf -v quoted '%q' "$word"
    COMPREPLY+=("$quoted")
  done
}

_vortrane() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local option=${COMP_WORDS[COMP_CWORD - 2]}
  # Right behind the "=" of --color= bash makes the "=" the current word.
  if [[ $cur == "=" ]]; then
    option=$prev prev="=" cur=""
  fi
  local dir=. command="" i word
  local -a options=() operands=() typed=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      -C | --directory)
        # Bash splits --directory=DIR into three words at the "=".
        [[ ${COMP_WORDS[i + 1]-} == "=" ]] && ((i++))
        _vortrane_dequote "${COMP_WORDS[i + 1]-}" dir
        ((i++))
        ;;
      --directory=*) _vortrane_dequote "${word#--directory=}" dir ;;
      # --color=WHEN, split the same way.
      -*)
        _vortrane_takes_value "$word" && [[ ${COMP_WORDS[i + 1]-} == "=" ]] &&
          ((i += 2))
        ;;
      *)
        if [[ -z $command ]]; then
          command=$word
          _vortrane_command "$command"
        else
          typed+=("$word")
        fi
        ;;
    esac
  done

  local IFS=$'\n' current
  _vortrane_dequote "$cur" current
  COMPREPLY=()
  if [[ $prev == -C || $prev == --directory ||
        ($prev == "=" && $option == --directory) ]]; then
    # As file names: quoted by readline, a slash behind each and no space,
    # so that one can go on into the directory.
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$current"))
    return
  fi
  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      _vortrane_matching "$current" < <(printf '%s\n' "${_vortrane_tool_options[@]}")
    else
      _vortrane_matching "$current" < <(printf '%s\n' "${_vortrane_commands[@]%% *}")
    fi
    return
  fi
  local -a values=()
  if [[ $prev == "=" ]]; then
    mapfile -t values < <(_vortrane_values "$option")
  fi
  if ((${#values[@]} > 0)); then
    _vortrane_matching "$current" < <(printf '%s\n' "${values[@]}")
    return
  fi
  # A command's own options; "-" alone may begin a save number such as -1.
  if [[ $cur == --* ]]; then
    _vortrane_matching "$current" < <(printf '%s\n' "${options[@]%%=*}")
    return
  fi
  local next=${#typed[@]} number="" program
  ((next < ${#operands[@]})) || return
  # An army or backup number is one of the save typed before it.
  if ((next > 0)); then
    _vortrane_dequote "${typed[0]}" number
  fi
  case ${operands[next]%\?} in
    save) _vortrane_matching "$current" < <(_vortrane_save_numbers "$dir") ;;
    backup)
      _vortrane_matching "$current" < <(_vortrane_backup_numbers "$dir" "$number")
      ;;
    army)
      _vortrane_dequote "${COMP_WORDS[0]}" program
      _vortrane_matching "$current" < <(_vortrane_army_numbers "$dir" "$number" "$program")
      ;;
  esac
}

complete -F _vortrane vortrane

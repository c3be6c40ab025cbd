# Bash completion for vortrane: its options and commands, each command's
# own options and the values of diff's --color, and after a command that
# takes a save number, the save numbers of the savefiles in the directory
# it will work in (the one given with -C, where there is one); after
# restore N, the numbers of the backups of savegame.N there; after
# edit N, the army numbers of savegame.N.

# The save numbers of the savefiles in directory $1, in any letter case.
_vortrane_save_numbers() {
  local dir=$1 path name
  local restore_nocase restore_nullglob
  restore_nocase=$(shopt -p nocaseglob)
  restore_nullglob=$(shopt -p nullglob)
  shopt -s nocaseglob nullglob
  for path in "$dir"/savegame.*; do
    [[ -f $path ]] || continue
    name=${path##*/}
    printf '%s\n' "${name#*.}"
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
  local dir=. command="" operand="" second="" i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      -C | --directory)
        # Bash splits --directory=DIR into three words at the "=".
        [[ ${COMP_WORDS[i + 1]} == "=" ]] && ((i++))
        _vortrane_dequote "${COMP_WORDS[i + 1]}" dir
        ((i++))
        ;;
      --directory=*) _vortrane_dequote "${word#--directory=}" dir ;;
      # --color=WHEN, split the same way.
      --color) [[ ${COMP_WORDS[i + 1]} == "=" ]] && ((i += 2)) ;;
      -*) ;;
      *)
        if [[ -z $command ]]; then
          command=$word
        elif [[ -z $operand ]]; then
          operand=$word
        else
          second=$word
        fi
        ;;
    esac
  done

  local IFS=$'\n' typed
  _vortrane_dequote "$cur" typed
  COMPREPLY=()
  if [[ $prev == -C || $prev == --directory ||
        ($prev == "=" && ${COMP_WORDS[COMP_CWORD - 2]} == --directory) ]]; then
    # As file names: quoted by readline, a slash behind each and no space,
    # so that one can go on into the directory.
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$typed"))
    return
  fi
  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      _vortrane_matching "$typed" < <(printf '%s\n' -C --directory -h --help --version)
    else
      _vortrane_matching "$typed" < <(printf '%s\n' extract edit build install check diff show list restore)
    fi
    return
  fi
  if [[ $command == diff && $prev == "=" &&
        ${COMP_WORDS[COMP_CWORD - 2]} == --color ]]; then
    _vortrane_matching "$typed" < <(printf '%s\n' auto always never)
    return
  fi
  # A command's own options; "-" alone may begin a save number such as -1.
  if [[ $cur == --* ]]; then
    case $command in
      build | install) _vortrane_matching "$typed" < <(printf '%s\n' --force) ;;
      show | list) _vortrane_matching "$typed" < <(printf '%s\n' --json) ;;
      diff) _vortrane_matching "$typed" < <(printf '%s\n' --color) ;;
    esac
    return
  fi
  case $command in
    extract | build | install | check | diff | show | restore)
      if [[ -z $operand ]]; then
        _vortrane_matching "$typed" < <(_vortrane_save_numbers "$dir")
      elif [[ $command == restore && -z $second ]]; then
        local number
        _vortrane_dequote "$operand" number
        _vortrane_matching "$typed" < <(_vortrane_backup_numbers "$dir" "$number")
      fi
      ;;
    edit)
      if [[ -z $operand ]]; then
        _vortrane_matching "$typed" < <(_vortrane_save_numbers "$dir")
      elif [[ -z $second ]]; then
        local program number
        _vortrane_dequote "${COMP_WORDS[0]}" program
        _vortrane_dequote "$operand" number
        _vortrane_matching "$typed" < <(_vortrane_army_numbers "$dir" "$number" "$program")
      fi
      ;;
  esac
}

complete -F _vortrane vortrane

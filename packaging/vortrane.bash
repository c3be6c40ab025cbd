# Bash completion for vortrane: its options and commands, and after a
# command that takes a save number, the save numbers of the savefiles in
# the directory it will work in (the one given with -C, where there is one).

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

# The words on standard input that begin with $1; unlike compgen -W, this
# expands nothing in them, so that a save number such as $1f stays itself.
_vortrane_matching() {
  local word
  while IFS= read -r word; do
    [[ $word == "$1"* ]] && COMPREPLY+=("$word")
  done
}

_vortrane() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local dir=. command="" operand="" i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      -C | --directory)
        # Bash splits --directory=DIR into three words at the "=".
        [[ ${COMP_WORDS[i + 1]} == "=" ]] && ((i++))
        dir=${COMP_WORDS[i + 1]}
        ((i++))
        ;;
      --directory=*) dir=${word#--directory=} ;;
      -*) ;;
      *) if [[ -z $command ]]; then command=$word; else operand=$word; fi ;;
    esac
  done
  [[ $dir == "~" || $dir == "~/"* ]] && dir=$HOME${dir#\~}

  local IFS=$'\n'
  COMPREPLY=()
  if [[ $prev == -C || $prev == --directory ||
        ($prev == "=" && ${COMP_WORDS[COMP_CWORD - 2]} == --directory) ]]; then
    COMPREPLY=($(compgen -d -- "$cur"))
    return
  fi
  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      _vortrane_matching "$cur" < <(printf '%s\n' -C --directory -h --help --version)
    else
      _vortrane_matching "$cur" < <(printf '%s\n' extract build check show list)
    fi
    return
  fi
  case $command in
    extract | build | check | show)
      [[ -z $operand ]] && _vortrane_matching "$cur" < <(_vortrane_save_numbers "$dir")
      ;;
  esac
}

complete -F _vortrane vortrane

#!/usr/bin/env bash
# The bash completion, word by word: commands, options, directories after
# -C, and the save numbers of the directory the command will work in.
# Usage: completion_test.sh COMPLETION_FILE
set -u
completion_file=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir -p saves savegame.dir "two words"
touch savegame.3 SAVEGAME.12 savegame.+4 army3-1.txt saves/savegame.7 'saves/Savegame.$1f'
# shellcheck source=/dev/null
source "$completion_file"

failures=0
# expect "WANTED" WORD...: the completions of the last word, sorted, one
# line each, joined by blanks.
expect() {
  local wanted=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vortrane
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' ')
  if [[ $got != "$wanted" ]]; then
    echo "completing [$*]: got '$got', wanted '$wanted'"
    failures=$((failures + 1))
  fi
}

expect "build check extract list show" vortrane ""
expect "check" vortrane ch
expect "--directory --help --version -C -h" vortrane -
expect "--directory" vortrane --d
expect "+4 12 3" vortrane extract ""
expect "12" vortrane build 1
expect "" vortrane extract 3 ""
expect "" vortrane list ""
expect "\$1f 7" vortrane -C saves show ""
expect "\$1f" vortrane --directory saves check '$'
expect "\$1f 7" vortrane --directory = saves build ""
expect "savegame.dir saves two words" vortrane -C ""
expect "two words" vortrane --directory = tw
expect "build check extract list show" vortrane -C saves ""
expect "" vortrane -C nowhere extract ""
# The shell's own settings are as they were.
if shopt -q nocaseglob || shopt -q nullglob; then
  echo "the completion left nocaseglob or nullglob set"
  failures=$((failures + 1))
fi
exit $((failures > 0))

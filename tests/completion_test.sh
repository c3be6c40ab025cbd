#!/usr/bin/env bash
# The bash completion, word by word: commands, options, directories after
# -C, the save numbers of the directory the command will work in, and the
# backup numbers of a save after restore, and army numbers after edit N.
# Where the program is given, its help's commands and each command's
# options are those completed.
# Usage: completion_test.sh COMPLETION_FILE [VORTRANE]
set -u
completion_file=$(realpath "$1")
program=${2:+$(realpath "$2")}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir -p saves saves/inner savegame.dir "two words" "sub dir"
touch savegame.3 SAVEGAME.12 savegame.+4 army3-1.txt saves/savegame.7 'saves/Savegame.$1f'
# Savefiles whose endings are no save numbers: a build and backups.
touch savegame.x savegame.3.bak savegame.5.bak
touch "sub dir/savegame.a b" "sub dir/savegame.5" 'sub dir/savegame.$5e'

# Backups beside their saves, and names that are none: a number with a
# leading zero, .1.bak, no number, a link, a directory.
mkdir backups backups/savegame.3.6.bak
touch backups/savegame.3 backups/savegame.3.bak backups/SAVEGAME.3.2.BAK \
  backups/savegame.3.12.bak backups/savegame.3.05.bak backups/savegame.3.1.bak \
  backups/savegame.3.x.bak backups/savegame.3.bak.old backups/savegame.4.7.bak \
  'backups/savegame.$1f' 'backups/savegame.$1f.3.bak'
ln -s savegame.3 backups/savegame.3.4.bak
# shellcheck source=/dev/null
source "$completion_file"

failures=0
# Outside a completion, compopt refuses to run; here it notes what it was
# asked.
compopt_asked=""
compopt() {
  local IFS=" "
  compopt_asked+="$* "
}
# expect "WANTED" WORD...: the completions of the last word, sorted, one
# line each, joined by blanks.
expect() {
  local wanted=$1
  shift
  compopt_asked=""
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

expect "build check diff edit extract install list restore show" vortrane ""
if [[ -n $program ]]; then
  commands=$("$program" --help | sed -n 's/^  \([a-z][a-z]*\) .*/\1/p' |
    LC_ALL=C sort | paste -sd' ')
  expect "$commands" vortrane ""
  # Each command's own options, as the help lists them under it.
  while read -r command options; do
    options=$(tr ' ' '\n' <<<"$options" | LC_ALL=C sort | paste -sd' ')
    expect "$options" vortrane "$command" --
  done < <("$program" --help | awk '
    /^  [a-z]/ { if (name) print name, flags; name = $1; flags = ""; next }
    /^    -/ { flag = $1; sub(/\[.*/, "", flag); flags = flags " " flag; next }
    name { print name, flags; exit }')
fi
expect "check" vortrane ch
expect "edit extract" vortrane e
expect "install" vortrane i
expect "restore" vortrane r
expect "--directory --help --version -C -h" vortrane -
expect "--directory" vortrane --d
expect "+4 12 3" vortrane extract ""
expect "12" vortrane build 1
expect "--force" vortrane build --
expect "12" vortrane build --force 1
expect "+4 12 3" vortrane diff ""
expect "--color" vortrane diff --
expect "--color" vortrane diff --co
# Bash splits --color=WHEN into three words at the "=".
expect "always auto never" vortrane diff --color = ""
# Right behind the "=", bash makes the "=" itself the current word.
expect "always auto never" vortrane diff --color =
expect "always auto" vortrane diff --color = a
expect "12" vortrane diff --color = never 1
expect '7 \$1f' vortrane -C saves diff --color ""
expect "" vortrane diff 3 --color = never ""
expect "--force" vortrane install --
expect "+4 12 3" vortrane install --force ""
expect "" vortrane install 3 ""
expect "" vortrane extract --
expect "--json" vortrane show --
expect "--json" vortrane list --j
expect "--json" vortrane check --
expect "+4 12 3" vortrane show --json ""
expect "" vortrane list --json ""
expect "" vortrane extract 3 ""
expect "" vortrane list ""
expect "+4 12 3" vortrane restore ""
expect "" vortrane restore --
expect "1 12 2" vortrane -C backups restore 3 ""
expect "1 12" vortrane -C backups restore 3 1
expect "3" vortrane -C backups restore '\$1f' ""
expect "3" vortrane -C backups restore "'\$1f'" ""
expect "" vortrane -C backups restore 5 ""
expect "" vortrane -C backups restore 3 2 ""
# What is inserted is quoted as the shell reads it back.
expect '7 \$1f' vortrane -C saves show ""
expect '\$1f' vortrane --directory saves check '$'
expect '\$1f' vortrane --directory saves check "'\$"
expect '7 \$1f' vortrane --directory = saves build ""
# The directory of -C as the shell will read it.
expect '5 \$5e' vortrane -C "'sub dir'" show ""
expect '\$5e' vortrane -C '"sub dir"' show '$'
expect '5 \$5e' vortrane -C 'sub\ dir' build ""
expect '5 \$5e' vortrane '--directory=sub\ dir' check ""
expect '5 \$5e' vortrane --directory = "sub' 'dir" extract ""
expect "" vortrane -C '$(touch ran)' show ""
if [[ -e ran ]]; then
  echo "the completion ran a command from the line"
  failures=$((failures + 1))
fi
# Directories as file names, so that readline quotes them and lets one go
# on into them.
expect "backups savegame.dir saves sub dir two words" vortrane -C ""
if [[ $compopt_asked != *"-o filenames"* ]]; then
  echo "directories were completed as plain words: compopt [$compopt_asked]"
  failures=$((failures + 1))
fi
expect "two words" vortrane --directory = tw
expect "backups savegame.dir saves sub dir two words" vortrane --directory =
expect "two words" vortrane -C "'tw"
expect "sub dir" vortrane -C 'sub\ '
expect "saves/inner" vortrane -C saves/
expect "build check diff edit extract install list restore show" vortrane -C saves ""
expect "" vortrane -C nowhere extract ""
# After edit N, the armies that the program on the line lists in its
# show --json for that save in that directory; here a stand-in, which notes
# the words it was given.
vortrane() {
  local IFS=" "
  echo "$*" >> asked
  [[ $* == "-C saves show --json -- 7" || $* == "-C . show --json -- 3" ]] ||
    return 1
  printf '{\n  "tags": [\n    {\n      "army": 1,\n      "reason": null\n'
  printf '    },\n    {\n      "army": null,\n      "reason": "digit not 1-8"\n'
  printf '    },\n    {\n      "army": 2,\n      "reason": null\n    },\n'
  printf '    {\n      "army": 12,\n      "reason": null\n    }\n  ]\n}\n'
}
expect "+4 12 3" vortrane edit ""
expect "1 12 2" vortrane edit 3 ""
expect "1 12" vortrane edit 3 1
expect "1 12 2" vortrane -C saves edit 7 ""
if [[ $(tail -n 1 asked) != "-C saves show --json -- 7" ]]; then
  echo "the armies were asked for as [$(tail -n 1 asked)]"
  failures=$((failures + 1))
fi
expect "" vortrane edit 5 ""
expect "" vortrane edit 3 2 ""
expect "" vortrane edit --
unset -f vortrane
# The shell's own settings are as they were.
if shopt -q nocaseglob || shopt -q nullglob; then
  echo "the completion left nocaseglob or nullglob set"
  failures=$((failures + 1))
fi
exit $((failures > 0))

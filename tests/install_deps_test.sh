#!/usr/bin/env bash
# tools/install-build-deps on machines that lack some packages, as root, as
# a user with sudo and as one without: what it asks apt-get for, what it
# prints and how it exits. dpkg-query, id, sudo and apt-get are stand-ins
# that only note what they were asked, so that nothing is installed.
# Usage: install_deps_test.sh SCRIPT
set -u
script=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
stubs="$scratch/bin"
mkdir "$stubs"

# The stand-ins read the machine from MISSING (packages not installed),
# USER_ID and USER_GROUPS, and SUDO_OK (whether sudo -n lets one in).
cat > "$stubs/dpkg-query" <<'EOF'
#!/bin/sh
for package; do :; done
case " $MISSING " in
  *" $package "*) echo "dpkg-query: no packages found matching $package" >&2; exit 1 ;;
esac
printf installed
EOF
cat > "$stubs/id" <<'EOF'
#!/bin/sh
case "$1" in
  -u) echo "$USER_ID" ;;
  -nG) echo "$USER_GROUPS" ;;
esac
EOF
cat > "$stubs/sudo" <<'EOF'
#!/bin/sh
[ "$1" = -n ] && { [ "$SUDO_OK" = yes ]; exit; }
echo "sudo" >> "$CALLS"
exec "$@"
EOF
cat > "$stubs/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $* [$DEBIAN_FRONTEND]" >> "$CALLS"
if [ "$1" = install ] && [ -n "$APT_FAILS" ]; then exit 100; fi
EOF
chmod +x "$stubs"/*

failures=0
# check NAME GROUPS MISSING USER_ID USER_GROUPS SUDO_OK APT_FAILS CODE CALLS
# SAYS: runs the script for GROUPS on that machine and compares its exit
# code and the stand-ins' calls, one per line joined by " | "; SAYS must
# stand in what it prints.
check() {
  local name=$1 groups=$2 code=$8 calls=$9 says=${10}
  export MISSING=$3 USER_ID=$4 USER_GROUPS=$5 SUDO_OK=$6 APT_FAILS=$7
  export CALLS="$scratch/calls"
  : > "$CALLS"
  local out got_code=0
  # shellcheck disable=SC2086 # GROUPS is a list of words
  out=$(PATH="$stubs:$PATH" "$script" $groups 2>&1) || got_code=$?
  local got_calls
  got_calls=$(paste -sd'|' "$CALLS" | sed 's/|/ | /g')
  if [[ $got_code != "$code" || $got_calls != "$calls" ||
        $out != *"$says"* ]]; then
    echo "$name: exit $got_code, calls [$got_calls], printed:"
    echo "$out"
    echo "  wanted exit $code, calls [$calls], a print with [$says]"
    failures=$((failures + 1))
  fi
}

update="apt-get update -qq [noninteractive]"
install="apt-get install -y -qq --no-install-recommends -o Dpkg::Use-Pty=0"
#     name                      groups         missing                  uid  groups      sudo apt  code calls                                                   says
check "nothing missing"         "build test"   ""                       0    "root"      no   ""   0    ""                                                      ""
check "missing, as root"        "build test"   "libcli11-dev lintian"   0    "root"      no   ""   0    "$update | $install libcli11-dev [noninteractive]"       "installing libcli11-dev"
check "in two groups, once"     "test windows" "groff-base wine64"      0    "root"      no   ""   0    "$update | $install groff-base wine64 [noninteractive]" "+ $install groff-base wine64"
check "by sudo, in its group"   "build"        "libcli11-dev"           1000 "user sudo" no   ""   0    "sudo | $update | sudo | $install libcli11-dev [noninteractive]" "+ sudo $install libcli11-dev"
check "by sudo, no password"    "build"        "cmake"                  1000 "user"      yes  ""   0    "sudo | $update | sudo | $install cmake [noninteractive]" "installing cmake"
check "without sudo"            "build web"    "g++ chromium"           1000 "user"      no   ""   1    ""                                                      "apt-get install -y --no-install-recommends g++ chromium"
check "without sudo, complete"  "build"        ""                       1000 "user"      no   ""   0    ""                                                      ""
check "apt-get fails"           "build"        "make"                   0    "root"      no   yes  100  "$update | $install make [noninteractive]"              "installing make"
check "no such group"           "build tset"   "make"                   0    "root"      no   ""   2    ""                                                      "no group 'tset'"
check "no group at all"         ""             ""                       0    "root"      no   ""   2    ""                                                      "usage:"

if [ "$failures" -ne 0 ]; then
  echo "$failures cases failed"
  exit 1
fi

#!/usr/bin/env bash
# A Wine prefix left broken or half-made is made again by the next set-up,
# with a line that says so, and a program then runs in it: the tests' prefix
# and the template the other prefixes are copied from
# (cmake/windows/WinePrefix.cmake), the scratch prefix with its drive E:
# (cmake/windows/ScratchDrive.cmake) and the copy tools/windows/drive-exe.sh
# runs dbtest.exe in. Works on prefixes of its own, in a folder of its own,
# so that the tests running meanwhile keep theirs.
#   wine-prefix-heals.sh SOURCE_DIR DBTEST_EXE
# WINELOADER names the Wine loader, WINEPREFIX the template prefix.
set -euo pipefail
source_dir=$(realpath "$1")
exe=$2
wine=${WINELOADER:?the Wine loader}
shared_template=${WINEPREFIX:?the template Wine prefix}
unset WINEPREFIX
scripts="$source_dir/cmake/windows"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
template="$work/wine/template"
prefix="$work/wine/prefix"
scratch="$work/scratch-prefix"

fail() {
    echo "FAILED: $*" >&2
    [ ! -s "$work/out" ] || sed 's/^/  | /' "$work/out" >&2
    exit 1
}
# Runs a set-up script (WinePrefix.cmake or ScratchDrive.cmake), its output in $work/out.
set_up() {
    local script=$1
    shift
    cmake -DWINE="$wine" "$@" -P "$scripts/$script" >"$work/out" 2>&1 || fail "$script $*"
    cat "$work/out"
}
set_up_prefix() {
    set_up WinePrefix.cmake -DPREFIX="$prefix" -DFROM="$template"
}
set_up_template() {
    set_up WinePrefix.cmake -DPREFIX="$template"
}
said() {
    grep -qF -- "$1" "$work/out" || fail "the set-up did not say \"$1\""
}
said_broken() {
    said "Wine prefix $1 is broken ($2"
}
runs_in() {
    WINEPREFIX=$1 WINEDEBUG=-all "$wine" cmd /c "${2:-exit 0}" </dev/null >/dev/null 2>&1 ||
        fail "no program runs in $1 after the set-up"
}
system32() {
    echo "$1/drive_c/windows/system32"
}

# A template of its own, copied under the shared one's lock.
cmake -DWINE="$wine" -DPREFIX="$shared_template" -DCOPY="$template" -P "$scripts/WinePrefix.cmake"

echo "== the tests' prefix: made from the template, then without kernel32.dll, then without system.reg"
set_up_prefix
said "Wine prefix $prefix set up"
rm "$(system32 "$prefix")/kernel32.dll"
set_up_prefix
said_broken "$prefix" "no system32/kernel32.dll"
runs_in "$prefix"
# A copy's server keeps its socket in a temporary folder of its own.
[ "$(cat "$prefix/wineserver")" != "$(cat "$template/wineserver")" ] ||
    fail "the copy shares its server's temporary folder with the template"
rm "$prefix/system.reg"
set_up_prefix
said_broken "$prefix" "no system.reg"
runs_in "$prefix"

echo "== a set-up of the template stopped half-way, while a second one waits for it"
rm -rf "$template"
# In a process group of its own, ended by its id while wineboot runs.
setsid cmake -DWINE="$wine" -DPREFIX="$template" -P "$scripts/WinePrefix.cmake" >/dev/null 2>&1 &
stopped=$!
for _ in $(seq 100); do [ -e "$template.unfinished/drive_c" ] && break; sleep 0.1; done
[ -e "$template.unfinished/drive_c" ] || fail "the first set-up made nothing within 10 s"
cmake -DWINE="$wine" -DPREFIX="$template" -P "$scripts/WinePrefix.cmake" >"$work/out" 2>&1 &
second=$!
for _ in $(seq 100); do grep -q Waiting "$work/out" && break; sleep 0.1; done
kill -TERM -- "-$stopped"
wait "$stopped" 2>/dev/null || true
wait "$second" || fail "the second set-up"
cat "$work/out"
said "Waiting for another run to finish with the Wine prefix $template"
said "Wine prefix $template: removing the one a stopped run left half-made"
said "Wine prefix $template set up"
runs_in "$template"

echo "== the scratch prefix's fixture, the template's kernel32.dll emptied"
: >"$(system32 "$template")/kernel32.dll"
set_up ScratchDrive.cmake -DPREFIX="$template" -DCOPY="$scratch" -DDRIVE="$work/scratch-drive-e"
said_broken "$template" "a program does not start in it"
runs_in "$scratch" 'cd /d E:\'
echo "== the scratch prefix itself broken: the fixture copies it afresh"
rm "$(system32 "$scratch")/kernel32.dll"
set_up ScratchDrive.cmake -DPREFIX="$template" -DCOPY="$scratch" -DDRIVE="$work/scratch-drive-e"
runs_in "$scratch" 'cd /d E:\'

echo "== drive-exe.sh, the template's kernel32.dll removed"
rm "$(system32 "$template")/kernel32.dll"
WINELOADER="$wine" WINEPREFIX="$template" "$source_dir/tools/windows/drive-exe.sh" "$exe" >"$work/out" 2>&1 ||
    fail "drive-exe.sh"
cat "$work/out"
said_broken "$template" "no system32/kernel32.dll"
said "Connect, insert 50 and all worked"
echo "Every broken or half-made prefix was made again"

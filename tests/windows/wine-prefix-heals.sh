#!/usr/bin/env bash
# A Wine prefix left broken or half-made is made again by the next set-up,
# with a line that says so, and a program then runs in it: the tests' prefix
# (cmake/windows/WinePrefix.cmake), the scratch prefix with its drive E:
# (cmake/windows/ScratchDrive.cmake) and the copy tools/windows/drive-exe.sh
# runs dbtest.exe in. Works on a copy of the tests' prefix in a folder of its
# own, so that the tests running meanwhile keep theirs.
#   wine-prefix-heals.sh SOURCE_DIR DBTEST_EXE
# WINELOADER names the Wine loader, WINEPREFIX the tests' prefix.
set -euo pipefail
source_dir=$(realpath "$1")
exe=$2
wine=${WINELOADER:?the Wine loader}
tests_prefix=${WINEPREFIX:?the tests\' Wine prefix}
unset WINEPREFIX
scripts="$source_dir/cmake/windows"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/wine/prefix"
system32="$prefix/drive_c/windows/system32"

fail() {
    echo "FAILED: $*" >&2
    [ ! -s "$work/out" ] || sed 's/^/  | /' "$work/out" >&2
    exit 1
}
# Runs a set-up script (WinePrefix.cmake or ScratchDrive.cmake) on the copy.
set_up() {
    local script=$1
    shift
    cmake -DWINE="$wine" -DPREFIX="$prefix" "$@" -P "$scripts/$script" >"$work/out" 2>&1 ||
        fail "$script on $prefix"
    cat "$work/out"
}
said() {
    grep -qF -- "$1" "$work/out" || fail "the set-up did not say \"$1\""
}
runs_in() {
    WINEPREFIX=$1 WINEDEBUG=-all "$wine" cmd /c "${2:-exit 0}" </dev/null >/dev/null 2>&1 ||
        fail "no program runs in $1 after the set-up"
}
broken() {
    echo "Wine prefix $prefix is broken ($1); making it again"
}

# The copy, taken under the tests' prefix's lock (and once it works).
cmake -DWINE="$wine" -DPREFIX="$tests_prefix" -DCOPY="$prefix" -P "$scripts/WinePrefix.cmake"

echo "== kernel32.dll removed"
rm "$system32/kernel32.dll"
set_up WinePrefix.cmake
said "$(broken "no system32/kernel32.dll")"
runs_in "$prefix"

echo "== two set-ups at once: the second waits for the first"
rm -rf "$prefix"
cmake -DWINE="$wine" -DPREFIX="$prefix" -P "$scripts/WinePrefix.cmake" >"$work/first" 2>&1 &
first=$!
for _ in $(seq 100); do [ -e "$prefix.unfinished" ] && break; sleep 0.1; done
[ -e "$prefix.unfinished" ] || fail "the first set-up made nothing within 10 s"
set_up WinePrefix.cmake
wait "$first" || fail "the first set-up"
said "Waiting for another run to finish with the Wine prefix $prefix"
grep -qF "Wine prefix $prefix set up" "$work/first" || fail "the first set-up did not make the prefix"
runs_in "$prefix"

echo "== a set-up stopped half-way"
rm -rf "$prefix"
# In a process group of its own, ended by its id while wineboot runs.
setsid cmake -DWINE="$wine" -DPREFIX="$prefix" -P "$scripts/WinePrefix.cmake" >/dev/null 2>&1 &
stopped=$!
for _ in $(seq 100); do [ -e "$prefix.unfinished/drive_c" ] && break; sleep 0.1; done
sleep 1
kill -TERM -- "-$stopped"
wait "$stopped" 2>/dev/null || true
[ -e "$prefix.unfinished" ] && [ ! -e "$prefix" ] || fail "the stopped set-up did not leave a half-made prefix"
set_up WinePrefix.cmake
said "Wine prefix $prefix: removing the one a stopped run left half-made"
said "Wine prefix $prefix set up"
runs_in "$prefix"

echo "== no system.reg (a prefix Wine began in place)"
rm "$prefix/system.reg"
set_up WinePrefix.cmake
said "$(broken "no system.reg")"
runs_in "$prefix"

echo "== the scratch prefix's fixture, kernel32.dll emptied"
scratch="$work/scratch-prefix"
: >"$system32/kernel32.dll"
set_up ScratchDrive.cmake -DCOPY="$scratch" -DDRIVE="$work/scratch-drive-e"
said "Wine prefix $prefix is broken (a program does not start in it"
runs_in "$scratch" 'cd /d E:\'
echo "== the scratch prefix itself broken"
rm "$scratch/drive_c/windows/system32/kernel32.dll"
set_up ScratchDrive.cmake -DCOPY="$scratch" -DDRIVE="$work/scratch-drive-e"
runs_in "$scratch" 'cd /d E:\'

echo "== drive-exe.sh, kernel32.dll removed"
rm "$system32/kernel32.dll"
WINELOADER="$wine" WINEPREFIX="$prefix" "$source_dir/tools/windows/drive-exe.sh" "$exe" >"$work/out" 2>&1 ||
    fail "drive-exe.sh"
cat "$work/out"
said "$(broken "no system32/kernel32.dll")"
said "Connect, insert 50 and all worked"
echo "Every broken or half-made prefix was made again"

#!/usr/bin/env bash
# Runs a test program under Wine: the emulator of the Windows build's tests.
#   run-under-wine.sh COMMAND...   (env WINEPREFIX=... wine64 PROGRAM.exe ARGUMENTS...)
# Now and then, on a loaded machine, Wine ends a program at its start before it has run a line of it:
# the program prints nothing and fails. The test programs print from their
# first line on, unbuffered, so a run that failed without a byte of output
# never reached them; it is run once more, with a line that says so.
set -uo pipefail
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
run() {
    "$@" >"$out" 2>"$err"
    status=$?
    cat "$out"
    cat "$err" >&2
}
run "$@"
if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
    program=
    for word in "$@"; do [[ "$word" != *.exe ]] || { program=${word##*/}; break; }; done
    echo "run-under-wine.sh: ${program:-the program} ended at its start with status $status and no output; running it once more" >&2
    run "$@"
fi
exit "$status"

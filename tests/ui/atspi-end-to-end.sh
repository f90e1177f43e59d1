#!/usr/bin/env bash
# The program as a screen reader meets it: started on a private virtual X
# display with its own D-Bus session and AT-SPI registry, driven through its
# accessible actions by tests/ui/atspi_end_to_end.py, which checks the events
# and the tree an AT-SPI client receives.
#   tests/ui/atspi-end-to-end.sh PATH/TO/dbtest
# Exits 77 (skipped) only when no X server can be started here.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 PATH/TO/dbtest" >&2
    exit 2
fi
PROGRAM=$1
HERE=$(cd "$(dirname "$0")" && pwd)

if ! command -v Xvfb >/dev/null; then
    echo "SKIPPED: no X server to start (Xvfb is not installed; Debian: xvfb)"
    exit 77
fi
for need in "dbus-run-session:dbus-bin" "sqlite3:sqlite3" "/usr/libexec/at-spi-bus-launcher:at-spi2-core"; do
    if ! command -v "${need%%:*}" >/dev/null; then
        echo "Missing ${need%%:*} (Debian: ${need##*:})" >&2
        exit 1
    fi
done
# pyatspi comes with the system's Python, not with one a user may have put first on PATH.
PYTHON=/usr/bin/python3
if ! "$PYTHON" -c 'import pyatspi' 2>/dev/null; then
    echo "Missing pyatspi for $PYTHON (Debian: python3-pyatspi)" >&2
    exit 1
fi

WORK=$(mktemp -d)
XVFB_PID=
cleanup() {
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# The program works on the test.s3db beside it: a copy in a scratch folder.
cp "$PROGRAM" "$WORK/dbtest"
sqlite3 "$WORK/test.s3db" <"$HERE/../../packaging/sample.sql"

# A free display number, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do
    [ -s "$WORK/display" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$WORK/display" ]; then
    echo "SKIPPED: the X server Xvfb could not be started here:"
    cat "$WORK/xvfb.log"
    exit 77
fi
export DISPLAY=":$(head -n1 "$WORK/display")"

# The D-Bus session carries the accessibility bus's address; the check starts
# the bus launcher, the registry and the program inside it.
unset QT_QPA_PLATFORM AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- "$PYTHON" "$HERE/atspi_end_to_end.py" "$WORK/dbtest" 2> >(grep -v "Failed to set fd limit" >&2)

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
. "$HERE/private-display.sh"

WORK=$(mktemp -d)
cleanup() {
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

start_private_display "$WORK"
need dbus-run-session dbus-bin
need sqlite3 sqlite3
need /usr/libexec/at-spi-bus-launcher at-spi2-core
need_pyatspi

# The program works on the test.s3db beside it: a copy in a scratch folder.
cp "$PROGRAM" "$WORK/dbtest"
sqlite3 "$WORK/test.s3db" <"$HERE/../../packaging/sample.sql"

# The D-Bus session carries the accessibility bus's address; the check starts
# the bus launcher, the registry and the program inside it.
unset QT_QPA_PLATFORM AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- "$PYTHON" -B "$HERE/atspi_end_to_end.py" "$WORK/dbtest" 2> >(grep -v "Failed to set fd limit" >&2)

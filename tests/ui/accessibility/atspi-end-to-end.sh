#!/usr/bin/env bash
# The program as a screen reader meets it: started on a private virtual X
# display with its own D-Bus session and AT-SPI registry, driven through its
# accessible actions by tests/ui/accessibility/atspi_end_to_end.py, which checks the events
# and the tree an AT-SPI client receives.
#   tests/ui/accessibility/atspi-end-to-end.sh PATH/TO/dbtest
# Exits 77 (skipped) only when no X server can be started here.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/end-to-end-setup.sh"

start_end_to_end "$@"

# The D-Bus session carries the accessibility bus's address; the check starts
# the bus launcher, the registry and the program inside it.
unset QT_QPA_PLATFORM AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- "$PYTHON" -B "$HERE/atspi_end_to_end.py" "$WORK/dbtest" 2> >(grep -v "Failed to set fd limit" >&2)

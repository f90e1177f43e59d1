# Sourced by the end-to-end tests that run the program on a screen of its
# own, after HERE is set to their folder:
#   start_end_to_end "$@"         the one argument, the program, copied to
#                                 $WORK/dbtest beside a sample test.s3db (WORK
#                                 is a scratch folder removed on exit), an Xvfb
#                                 on a free display (DISPLAY set), and what an
#                                 AT-SPI client needs: a D-Bus session, the
#                                 AT-SPI bus and registry, and pyatspi in
#                                 $PYTHON, the system's Python (not one a user
#                                 may have put first on PATH). Exits 77
#                                 (skipped) only when no X server can start.
#   need COMMAND DEBIAN-PACKAGE   fails, naming the package, when COMMAND is missing
#   stop_on_exit PID              a process of the test, stopped on exit

PYTHON=/usr/bin/python3
WORK=
PIDS_TO_STOP=()

cleanup() {
    local pid
    for pid in "${PIDS_TO_STOP[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -n "$WORK" ]; then rm -rf "$WORK"; fi
}
trap cleanup EXIT

stop_on_exit() {
    PIDS_TO_STOP+=("$1")
}

need() {
    if ! command -v "$1" >/dev/null; then
        echo "Missing $1 (Debian: $2)" >&2
        exit 1
    fi
}

need_accessibility_bus() {
    need dbus-run-session dbus-bin
    need /usr/libexec/at-spi-bus-launcher at-spi2-core
    if ! "$PYTHON" -c 'import pyatspi' 2>/dev/null; then
        echo "Missing pyatspi for $PYTHON (Debian: python3-pyatspi)" >&2
        exit 1
    fi
}

start_private_display() {
    if ! command -v Xvfb >/dev/null; then
        echo "SKIPPED: no X server to start (Xvfb is not installed; Debian: xvfb)"
        exit 77
    fi
    # A free display number, chosen by the server itself.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    stop_on_exit $!
    local pid=$!
    for _ in $(seq 100); do
        [ -s "$WORK/display" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$WORK/display" ]; then
        echo "SKIPPED: the X server Xvfb could not be started here:"
        cat "$WORK/xvfb.log"
        exit 77
    fi
    export DISPLAY=":$(head -n1 "$WORK/display")"
}

start_end_to_end() {
    if [ $# -ne 1 ]; then
        echo "usage: $0 PATH/TO/dbtest" >&2
        exit 2
    fi
    WORK=$(mktemp -d)
    start_private_display
    need sqlite3 sqlite3
    need_accessibility_bus
    # The program works on the test.s3db beside it: a copy in a scratch folder.
    cp "$1" "$WORK/dbtest"
    sqlite3 "$WORK/test.s3db" <"$HERE/../../../packaging/sample.sql"
}

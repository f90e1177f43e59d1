# Sourced by the end-to-end tests that run the program on a screen of its
# own: what they need, and a private virtual X display.
#   need COMMAND DEBIAN-PACKAGE   fails, naming the package, when COMMAND is missing
#   need_pyatspi                  the same for pyatspi; sets PYTHON to the
#                                 system's Python, which has it (not one a user
#                                 may have put first on PATH)
#   start_private_display FOLDER  an Xvfb on a free display, DISPLAY set; exits
#                                 77 (skipped) when no X server can start here
# The caller stops the server: kill "$XVFB_PID" (empty until started).

XVFB_PID=
PYTHON=/usr/bin/python3

need() {
    if ! command -v "$1" >/dev/null; then
        echo "Missing $1 (Debian: $2)" >&2
        exit 1
    fi
}

need_pyatspi() {
    if ! "$PYTHON" -c 'import pyatspi' 2>/dev/null; then
        echo "Missing pyatspi for $PYTHON (Debian: python3-pyatspi)" >&2
        exit 1
    fi
}

start_private_display() {
    local folder=$1
    if ! command -v Xvfb >/dev/null; then
        echo "SKIPPED: no X server to start (Xvfb is not installed; Debian: xvfb)"
        exit 77
    fi
    # A free display number, chosen by the server itself.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$folder/display" 2>"$folder/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$folder/display" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$folder/display" ]; then
        echo "SKIPPED: the X server Xvfb could not be started here:"
        cat "$folder/xvfb.log"
        exit 77
    fi
    export DISPLAY=":$(head -n1 "$folder/display")"
}

#!/usr/bin/env bash
# Runs dbtest.exe under Wine on a virtual X display the way a user would:
# a copy of the program in a folder whose name has spaces and non-ASCII
# letters, an empty sample test.s3db beside it, then clicks on "Connect",
# "insert 50" and "all". Fails unless the 50 rows reach the file beside the
# program and no message box opens. With OUT_PNG, saves the window after "all".
#   drive-exe.sh DBTEST_EXE [OUT_PNG]
# Needs xvfb-run, xdotool, xwd, netpbm, sqlite3 and cmake; WINELOADER names the
# Wine loader and WINEPREFIX the template prefix. The program runs in a fresh
# copy of it, made for this run alone (cmake/windows/WinePrefix.cmake first
# makes the template again if it is broken): Wine binds a prefix's desktop
# to the display its server first saw, and this run's server serves no
# program of another run, so letting it end stops nobody else's.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 DBTEST_EXE [OUT_PNG]" >&2
    exit 2
fi
wine_loader=${WINELOADER:?the Wine loader}
wineserver="$(dirname "$wine_loader")/wineserver64"
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
prefix=${WINEPREFIX:?the Wine prefix to copy}
# A private virtual display.
if [ -z "${DBTEST_DRIVE_EXE_DISPLAY:-}" ]; then
    DBTEST_DRIVE_EXE_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
exe=$(realpath "$1")
out_png=
[ $# -eq 2 ] && out_png=$(realpath -m "$2")

work=$(mktemp -d)
export WINEPREFIX="$work/prefix"
cmake -DWINE="$wine_loader" -DPREFIX="$prefix" -DCOPY="$WINEPREFIX" \
    -P "$(dirname "$0")/../../cmake/windows/WinePrefix.cmake" || { rm -rf "$work"; exit 1; }
folder="$work/Dossier späť"
mkdir -p "$folder"
cp "$exe" "$folder/dbtest.exe"
database="$folder/test.s3db"
sqlite3 "$database" <"$(dirname "$0")/../../packaging/sample.sql"

program_pid=
finish() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    wait 2>/dev/null
    # This run's own server ends a few seconds after its last program.
    timeout 60 "$wineserver" -w || true
    rm -rf "$work"
}
trap finish EXIT

fail() {
    echo "dbtest.exe under Wine: $*" >&2
    [ ! -s "$work/program.log" ] || sed 's/^/  | /' "$work/program.log" >&2
    exit 1
}

# The real Windows platform plugin this time, not the off-screen one.
WINEQT_QPA_PLATFORM=windows WINEDEBUG=-all \
    "$wine_loader" "$folder/dbtest.exe" </dev/null >"$work/program.log" 2>&1 &
program_pid=$!

# Polled rather than waited for with --sync: a search fails outright when a
# short-lived window of Wine's goes away while it is being looked at.
window=
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || fail "no window \"Form1\" within 60 s"

# Without a window manager Wine's X window is the client area, so these are
# the buttons' own coordinates in the form.
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

row_count() {
    sqlite3 -cmd ".timeout 2000" "$database" "SELECT count(*) FROM adm;" 2>/dev/null || echo "?"
}

no_message_box() {
    local windows
    windows=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" || true)
    [ -z "$windows" ] || fail "a message box opened after $1: $(xdotool getwindowname $windows | tr '\n' ' ')"
}

click 237 28   # Connect
sleep 1
no_message_box "Connect"
click 237 60   # insert 50
# A failing "insert 50" says "error" in a box: stop waiting when one opens.
for _ in $(seq 300); do
    [ "$(row_count)" = 50 ] && break
    no_message_box "insert 50"
    sleep 0.2
done
[ "$(row_count)" = 50 ] || fail "the file beside dbtest.exe holds $(row_count) rows after \"insert 50\", not 50"
no_message_box "insert 50"
click 317 60   # all
sleep 2
no_message_box "all"

if [ -n "$out_png" ]; then
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng > "$out_png"
    echo "Saved $out_png"
fi
echo "dbtest.exe under Wine: Connect, insert 50 and all worked on $(wine_path=$("$wine_loader" winepath -w "$database" 2>/dev/null) && echo "$wine_path" || echo "$database")"

#!/usr/bin/env bash
# Runs the Windows test program uia_dialog_names.exe under Wine on the real
# Windows platform, which makes real windows only on a display: a private
# virtual X display, and a fresh Wine prefix of this test's own (Wine binds a
# prefix's desktop to the display its first program saw, so the prefix the
# other tests share stays untouched; the prefix's Wine server is this test's
# alone, stopped and removed at the end).
#   tests/ui/accessibility/uia-dialog-names.sh PATH/TO/uia_dialog_names.exe
# WINELOADER names the Wine loader. Exits 77 (skipped) only when no X server
# can be started here.
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: $0 PATH/TO/uia_dialog_names.exe" >&2
    exit 2
fi
wine_loader=${WINELOADER:?the Wine loader}
wineserver="$(dirname "$wine_loader")/wineserver64"
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
if ! command -v Xvfb >/dev/null; then
    echo "SKIPPED: no X server to start (Xvfb is not installed; Debian: xvfb)"
    exit 77
fi

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml="
xvfb_pid=
finish() {
    "$wineserver" -k 2>/dev/null || true  # this prefix's server: the test's own
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

# A free display number, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "SKIPPED: the X server Xvfb could not be started here:"
    cat "$work/xvfb.log"
    exit 77
fi
export DISPLAY=":$(head -n1 "$work/display")"

"$wine_loader" wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
"$wineserver" -w
cp "$1" "$work/"
WINEQT_QPA_PLATFORM=windows "$wine_loader" "$work/$(basename "$1")" </dev/null

#!/usr/bin/env bash
# Screenshots of the focus indicators in the light and a dark palette, taken
# on a virtual X display, and their contrast figures.
#   tools/a11y/focus-contrast.sh BUILD_DIR [OUT_DIR] [--toolkit-style]
# BUILD_DIR must hold tests/ui/focus_screenshots. The pictures stay in OUT_DIR
# (a temporary folder when not given). --toolkit-style measures what the
# toolkit's own style draws instead, for comparison. Exits 1 when a figure is
# below 3:1, 77 when no virtual display can be had.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [OUT_DIR] [--toolkit-style]" >&2
    exit 2
fi
BUILD_DIR=$(cd "$1" && pwd)
shift
OUT_DIR=
STYLE=()
for argument in "$@"; do
    case "$argument" in
        --toolkit-style) STYLE=(--toolkit-style) ;;
        *) OUT_DIR=$argument ;;
    esac
done
HERE=$(cd "$(dirname "$0")" && pwd)
TOOL="$BUILD_DIR/tests/ui/focus_screenshots"
if [ ! -x "$TOOL" ]; then
    echo "Not built: $TOOL" >&2
    exit 1
fi
if ! command -v xvfb-run >/dev/null; then
    echo "SKIPPED: no virtual X display to draw on (xvfb-run; Debian: xvfb)"
    exit 77
fi
for command in sqlite3 python3; do
    command -v "$command" >/dev/null || { echo "Missing: $command" >&2; exit 1; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
if [ -z "$OUT_DIR" ]; then OUT_DIR="$WORK/pictures"; fi
mkdir -p "$OUT_DIR"
sqlite3 "$WORK/test.s3db" "CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT);"

QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
    "$TOOL" "$WORK/test.s3db" "$OUT_DIR" "${STYLE[@]}"
python3 "$HERE/focus-contrast.py" "$OUT_DIR"

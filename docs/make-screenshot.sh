#!/usr/bin/env bash
# Saves a picture of the main window after "insert 50" and "all", drawn on a
# virtual X display against a fresh database in a temporary folder.
#   docs/make-screenshot.sh BUILD_DIR OUT_PNG
# Needs xvfb-run and sqlite3, and the build's docs/window_screenshot (built
# with the window tests).
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR OUT_PNG" >&2
    exit 2
fi
BUILD_DIR=$(cd "$1" && pwd)
OUT_PNG=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
TOOL="$BUILD_DIR/docs/window_screenshot"
SAMPLE="$(cd "$(dirname "$0")/.." && pwd)/packaging/sample.sql"

if [ ! -x "$TOOL" ]; then
    echo "Not built: $TOOL (the tests must be part of the build)" >&2
    exit 1
fi
for command in xvfb-run sqlite3; do
    if ! command -v "$command" >/dev/null; then
        echo "Missing: $command" >&2
        exit 1
    fi
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# The sample database's table, but never the file beside the program.
sqlite3 "$WORK/test.s3db" <"$SAMPLE"

QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
    "$TOOL" "$WORK/test.s3db" "$OUT_PNG"
echo "Saved $OUT_PNG"

#!/usr/bin/env bash
# Reads the resources of a built dbtest.exe back and checks them: the icon
# (every size of src/ui/icon/dbtest.ico), the version (product name, file and
# product version, description) and the manifest (per-monitor DPI awareness,
# long paths, the supported Windows versions).
#   check-resources.sh <dbtest.exe> <version>
set -euo pipefail

exe=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The icon, with every image the icon file holds.
wrestool -x --type=14 "$exe" > "$work/icon.ico" || fail "no icon group"
sizes() { icotool -l "$1" | sed -E 's/.*--width=([0-9]+).*/\1/' | sort -n | tr '\n' ' '; }
expected_sizes=$(sizes "$here/../../src/ui/icon/dbtest.ico")
[ "$(sizes "$work/icon.ico")" = "$expected_sizes" ] || fail "icon sizes: $(sizes "$work/icon.ico"), not $expected_sizes"

# The version block: its strings are UTF-16, each name followed by its value.
wrestool -x --raw --type=16 "$exe" | strings -el > "$work/version.txt" || fail "no version"
value_of() { grep -A1 -x "$1" "$work/version.txt" | sed -n 2p; }
[ "$(value_of ProductName)" = dbtest ] || fail "ProductName: $(value_of ProductName)"
[ "$(value_of FileVersion)" = "$version" ] || fail "FileVersion: $(value_of FileVersion)"
[ "$(value_of ProductVersion)" = "$version" ] || fail "ProductVersion: $(value_of ProductVersion)"
[ -n "$(value_of FileDescription)" ] || fail "no FileDescription"
[ "$(value_of OriginalFilename)" = dbtest.exe ] || fail "OriginalFilename: $(value_of OriginalFilename)"

# The manifest.
wrestool -x --raw --type=24 "$exe" > "$work/manifest.xml" || fail "no manifest"
grep -q '<dpiAwareness[^>]*>PerMonitorV2' "$work/manifest.xml" || fail "manifest: no per-monitor DPI awareness"
grep -q '<longPathAware[^>]*>true<' "$work/manifest.xml" || fail "manifest: not long-path aware"
[ "$(grep -c '<supportedOS Id=' "$work/manifest.xml")" -eq 4 ] || fail "manifest: not the four supported Windows versions"
grep -q "version=\"$version.0\"" "$work/manifest.xml" || fail "manifest: not version $version.0"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "dbtest.exe: icon ($expected_sizes), version $version, manifest: all present"

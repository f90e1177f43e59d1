#!/usr/bin/env bash
# Cross-builds the program for 64-bit Windows with MinGW-w64 and runs it or
# its tests under Wine. build.sh installs the Debian packages first.
#   cross.sh exe         build-windows/src/ui/dbtest.exe, one self-contained file
#   cross.sh test        build everything and run every test under Wine
#   cross.sh screenshot OUT_PNG  build dbtest.exe, drive it under Wine, save its window
#   cross.sh package     a ZIP of dbtest.exe and an empty sample database
# The libraries built for Windows and the Wine prefixes live in
# DBTEST_WINDOWS_CACHE (default ~/.cache/dbtest-windows), outside the tree.
# DBTEST_WINDOWS_UI=OFF leaves out the static Qt, the window and its tests
# (the first Qt build takes long) and builds the database layer and the
# commands only.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cache=${DBTEST_WINDOWS_CACHE:-$HOME/.cache/dbtest-windows}
build_dir=${DBTEST_WINDOWS_BUILD_DIR:-$root/build-windows}
jobs=${DBTEST_WINDOWS_JOBS:-$(nproc)}
prefix=$cache/wine/prefix
# A second prefix whose drive E: is a scratch folder, for the tests that need
# the stored drive path to exist; the main prefix has no E:.
scratch_prefix=$cache/wine/scratch-prefix
scratch_drive=$cache/wine/scratch-drive-e

wine_loader=/usr/lib/wine/wine64
[ -x "$wine_loader" ] || wine_loader=$(command -v wine64 || command -v wine)

# A Windows process does not see the QT_* variables of the Unix environment;
# Wine hands WINEQT_* over to it as QT_*. The off-screen platform draws with
# FreeType and needs a font folder, given through Wine's Z: drive.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
export WINEQT_QPA_PLATFORM=offscreen
export WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu'
# Qt Test writes to the Windows debug log when its output is a pipe.
export WINEQT_FORCE_STDERR_LOGGING=1
export WINEPREFIX=$prefix

with_ui=${DBTEST_WINDOWS_UI:-ON}

configure() {
    if [ "$with_ui" = ON ]; then
        "$here/build-deps.sh" "$cache" sqlite googletest qt
    else
        "$here/build-deps.sh" "$cache" sqlite googletest
    fi
    cmake -S "$root" -B "$build_dir" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$cache/qt6;$cache/googletest" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
        -DSQLite3_INCLUDE_DIR="$cache/sqlite/include" \
        -DSQLite3_LIBRARY="$cache/sqlite/lib/libsqlite3.a" \
        -DDBTEST_BUILD_BENCH=OFF \
        -DDBTEST_BUILD_UI="$with_ui" \
        -DDBTEST_WINE_SCRATCH_PREFIX="$scratch_prefix" \
        -DDBTEST_ENGINE_TEST_DLLS="$cache/sqlite/test-dlls" \
        "$@"
}

# A private virtual X display for the whole run: the program itself runs on
# Wine's real window system in one test, and Wine binds a prefix's desktop to
# the display its first program saw, so the display comes before the servers.
# Windows never open on the user's own screen.
display_pid=
start_display() {
    local number=90
    while [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    display_pid=$!
    export DISPLAY=:$number
    for _ in $(seq 100); do
        xdotool getmouselocation >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "Xvfb did not start on $DISPLAY" >&2
    exit 1
}

# Makes a prefix on its first use; the first boot ends with its server.
make_prefix() {
    local wine_prefix=$1
    [ -f "$wine_prefix/system.reg" ] && return 0
    mkdir -p "$(dirname "$wine_prefix")"
    WINEPREFIX=$wine_prefix "$wine_loader" wineboot --init </dev/null >/dev/null 2>&1
    WINEPREFIX=$wine_prefix wineserver -w
}

# Starts one persistent wine server for a prefix, and its background services
# with a first program. Their streams are redirected: started by a test
# instead, they would hold CTest's output pipe open and CTest would wait for
# them until its timeout. A server left from earlier is stopped first, since
# its desktop may belong to another display.
start_wine() {
    local wine_prefix=$1
    WINEPREFIX=$wine_prefix wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$wine_prefix wineserver -w
    WINEPREFIX=$wine_prefix wineserver -p </dev/null >/dev/null 2>&1
    WINEPREFIX=$wine_prefix "$wine_loader" wineboot </dev/null >/dev/null 2>&1
}

stop_wine() {
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$scratch_prefix wineserver -k >/dev/null 2>&1 || true
    [ -z "$display_pid" ] || kill "$display_pid" 2>/dev/null || true
}

prepare_wine() {
    trap stop_wine EXIT
    start_display
    make_prefix "$prefix"
    make_prefix "$scratch_prefix"
    # Wine reads a prefix's drive list when its services start, so E: is
    # mapped before the scratch prefix's server starts.
    rm -rf "$scratch_drive"
    mkdir -p "$scratch_drive"
    ln -sfn "$scratch_drive" "$scratch_prefix/dosdevices/e:"
    start_wine "$prefix"
    start_wine "$scratch_prefix"
}

build_exe() {
    with_ui=ON
    configure
    cmake --build "$build_dir" --parallel "$jobs" --target dbtest
    local exe="$build_dir/src/ui/dbtest.exe"
    echo "Built $exe ($(du -h "$exe" | cut -f1)), needing: $(x86_64-w64-mingw32-objdump -p "$exe" \
        | sed -n 's/.*DLL Name: //p' | sort | tr '\n' ' ')"
}

run_tests() {
    configure
    # Test discovery runs the test programs under Wine during the build.
    prepare_wine
    cmake --build "$build_dir" --parallel "$jobs"
    (cd "$build_dir" && ctest --output-on-failure --timeout 600 --parallel "$jobs")
}

take_screenshot() {
    build_exe
    prepare_wine
    "$here/drive-exe.sh" "$build_dir/src/ui/dbtest.exe" "$1"
}

make_package() {
    build_exe
    cmake --build "$build_dir" --parallel "$jobs" --target sample_database
    (cd "$build_dir" && cpack)
}

case "${1:-}" in
    exe) build_exe ;;
    package) make_package ;;
    screenshot) take_screenshot "$2" ;;
    test) run_tests ;;
    *)
        echo "usage: $0 exe|test|screenshot OUT_PNG|package" >&2
        exit 2
        ;;
esac

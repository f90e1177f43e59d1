#!/usr/bin/env bash
# Sets up, builds and runs the program or its tests.
#   ./build.sh run         install what is missing, build, start the program
#   ./build.sh test        install what is missing, build, run every test, then
#                          build again under AddressSanitizer and
#                          UndefinedBehaviorSanitizer (build-asan/) and run every test there
#   ./build.sh fuzz        build the libFuzzer targets with clang (build-fuzz/) and run
#                          each for FUZZ_SECONDS seconds (60 by default)
#   ./build.sh screenshot  build, then save docs/screenshot.png under Xvfb
#   ./build.sh build       install what is missing and build only
#   ./build.sh bench       build in Release (build-bench/) and print the benchmark table
#   ./build.sh test-windows  cross-build for Windows, run every test under Wine
#   ./build.sh windows     cross-build build-windows/src/ui/dbtest.exe
#   ./build.sh screenshot-windows  build dbtest.exe, drive it under Wine, save docs/screenshot-windows.png
#   ./build.sh package     release packages: a .tar.gz for Linux, a ZIP for Windows
set -euo pipefail

cd "$(dirname "$0")"
ROOT=$(pwd)
BUILD_DIR="$ROOT/build"
SANITIZER_DIR="$ROOT/build-asan"
FUZZ_DIR="$ROOT/build-fuzz"

# Debian 12 packages the build and the tests need.
PACKAGES=(g++ make cmake libsqlite3-dev sqlite3 libgtest-dev libbenchmark-dev qt6-base-dev fonts-dejavu-core)
# Qt's SQLite driver: a benchmark compares the layer with Qt's own SQL model.
PACKAGES+=(libqt6sql6-sqlite)
# Accessibility: the window tests switch accessibility on through Qt's private
# headers; the end-to-end test runs the program on a virtual display with a
# D-Bus session, the AT-SPI registry and a listener written with pyatspi.
PACKAGES+=(qt6-base-private-dev at-spi2-core python3-pyatspi dbus-x11 xvfb xauth)
# The fuzz targets need clang with its libFuzzer and sanitizer run-time.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# Only the screenshot needs a virtual display.
SCREENSHOT_PACKAGES=(xvfb xauth)
# The Windows cross-build: MinGW-w64, Wine to run the results, Qt's host tools
# and what fetching and building Debian's SQLite and Qt sources needs.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 qt6-base-dev-tools dpkg-dev xz-utils perl ninja-build
    cmake make googletest fonts-dejavu-core xvfb xauth xdotool x11-apps netpbm sqlite3 icoutils
    gcc-mingw-w64-i686-posix)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

build() {
    install_missing "${PACKAGES[@]}"
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}

# Sanitizer settings for the test and fuzz runs: every report ends the process
# with an error, and only leaks inside system libraries are suppressed (see
# the file). DBTEST_UNDER_SANITIZERS tells long tests that they run several
# times slower than usual.
sanitizer_environment() {
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:check_initialization_order=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
    export DBTEST_UNDER_SANITIZERS=1
}

# The whole suite again, built with both sanitizers; benchmarks are left out.
run_sanitized_tests() {
    cmake -S "$ROOT" -B "$SANITIZER_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBTEST_SANITIZE=ON -DDBTEST_BUILD_BENCH=OFF
    (
        # The test lists are read from the built binaries, so the settings apply while building too.
        sanitizer_environment
        cmake --build "$SANITIZER_DIR" --parallel "$(nproc)"
        cd "$SANITIZER_DIR" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900
    )
}

run_tests() {
    build
    (cd "$BUILD_DIR" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300)
    run_sanitized_tests
}

# Builds the fuzz targets with clang and runs each for a bounded time. Inputs
# the fuzzer finds go to build-fuzz/corpus/; the committed seeds stay as they
# are. A crashing input is saved under build-fuzz/artifacts/ and fails the run.
run_fuzz() {
    install_missing "${PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
    cmake -S "$ROOT" -B "$FUZZ_DIR" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDBTEST_BUILD_FUZZ=ON -DDBTEST_BUILD_UI=OFF -DDBTEST_BUILD_TESTS=OFF -DDBTEST_BUILD_BENCH=OFF
    cmake --build "$FUZZ_DIR" --parallel "$(nproc)"
    sanitizer_environment
    # The database target writes a file per input; memory-backed storage keeps that quick.
    if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
    local seconds=${FUZZ_SECONDS:-60}
    local target
    for target in parameter_scanner database_file; do
        mkdir -p "$FUZZ_DIR/corpus/$target" "$FUZZ_DIR/artifacts"
        echo "Fuzzing $target for $seconds s"
        "$FUZZ_DIR/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=30 -max_len=65536 \
            -print_final_stats=1 -dict="$ROOT/tests/fuzz/$target.dict" \
            -artifact_prefix="$FUZZ_DIR/artifacts/$target-" \
            "$FUZZ_DIR/corpus/$target" "$ROOT/tests/fuzz/corpus/$target"
    done
}

# A sample database beside the executable, only where none exists.
place_sample_database() {
    local database="$BUILD_DIR/src/ui/test.s3db"
    if [ ! -e "$database" ]; then
        sqlite3 "$database" "CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT);"
        echo "Created a sample database: $database"
    fi
}

run_program() {
    build
    place_sample_database
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "No display found. Start the program on a desktop, or under a virtual one:" >&2
        echo "  xvfb-run -a ./build.sh run" >&2
        exit 1
    fi
    exec "$BUILD_DIR/src/ui/dbtest"
}

take_screenshot() {
    build
    install_missing "${SCREENSHOT_PACKAGES[@]}"
    "$ROOT/docs/make-screenshot.sh" "$BUILD_DIR" "$ROOT/docs/screenshot.png"
}

# Release build of the table benchmarks in a folder of their own, then the table.
run_bench() {
    install_missing "${PACKAGES[@]}"
    local bench_dir="$ROOT/build-bench"
    cmake -S "$ROOT" -B "$bench_dir" -DCMAKE_BUILD_TYPE=Release
    cmake --build "$bench_dir" --parallel "$(nproc)" --target bench_table_all
    "$ROOT/bench/run-table.sh" "$bench_dir"
}

# Everything for Windows happens in tools/windows/cross.sh.
windows_cross() {
    install_missing "${PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    "$ROOT/tools/windows/cross.sh" "$@"
}

# The Linux package from a Release build of the program alone (build-package/),
# the Windows one from the cross-build.
make_packages() {
    install_missing "${PACKAGES[@]}"
    local package_dir="$ROOT/build-package"
    cmake -S "$ROOT" -B "$package_dir" -DCMAKE_BUILD_TYPE=Release -DDBTEST_BUILD_TESTS=OFF
    cmake --build "$package_dir" --parallel "$(nproc)"
    (cd "$package_dir" && cpack)
    windows_cross package
}

case "${1:-}" in
    test) run_tests ;;
    run) run_program ;;
    screenshot) take_screenshot ;;
    build) build ;;
    bench) run_bench ;;
    test-windows) windows_cross test ;;
    windows) windows_cross exe ;;
    screenshot-windows) windows_cross screenshot "$ROOT/docs/screenshot-windows.png" ;;
    package) make_packages ;;
    fuzz) run_fuzz ;;
    *)
        echo "usage: $0 run|test|screenshot|build|bench|fuzz|test-windows|windows|screenshot-windows|package" >&2
        exit 2
        ;;
esac

#!/usr/bin/env bash
# Installs what is missing from Debian's packages, then runs one of the builds
# that CMakePresets.json describes (`cmake --list-presets=all` lists them).
#   ./build.sh run                 build the program alone, then start it
#   ./build.sh test                every test, then again under AddressSanitizer and UBSan
#   ./build.sh build               build only
#   ./build.sh bench               the benchmark table (Release)
#   ./build.sh fuzz                the libFuzzer targets, each for FUZZ_SECONDS (60)
#   ./build.sh screenshot          docs/screenshot.png
#   ./build.sh test-windows        cross-build for Windows, every test under Wine
#   ./build.sh windows             build-windows/src/ui/dbtest.exe
#   ./build.sh screenshot-windows  docs/screenshot-windows.png, dbtest.exe driven under Wine
#   ./build.sh package             release packages for Linux and Windows
set -euo pipefail
cd "$(dirname "$0")"

# Debian 12 packages the build and the tests need. Qt's SQLite driver: a
# benchmark compares the layer with Qt's own SQL model. Accessibility: the
# window tests switch accessibility on through Qt's private headers; the
# end-to-end tests run the program on a virtual display with a D-Bus session,
# the AT-SPI registry and a listener written with pyatspi, and the screen
# reader Orca speaking through speech-dispatcher into a file, typed at with
# xdotool.
PACKAGES=(g++ make cmake libsqlite3-dev sqlite3 libgtest-dev libbenchmark-dev qt6-base-dev fonts-dejavu-core
    libqt6sql6-sqlite qt6-base-private-dev at-spi2-core python3-pyatspi dbus-x11 xvfb xauth
    orca speech-dispatcher xdotool)
# The fuzz targets need clang with its libFuzzer and sanitizer run-time.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The Windows cross-build: MinGW-w64 (and a 32-bit one for a test DLL), Wine,
# Qt's host tools, what building Debian's SQLite and Qt sources needs, and
# what drives and inspects dbtest.exe.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix wine wine64 qt6-base-dev-tools dpkg-dev
    xz-utils perl ninja-build googletest x11-apps netpbm icoutils)

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

build() {
    install_missing "${PACKAGES[@]}"
    cmake --preset default
    cmake --build --preset default
}

run_program() {
    install_missing "${PACKAGES[@]}"
    cmake --preset default
    # The program alone: the tests and benchmarks are built by `test`.
    cmake --build --preset program
    # A sample database beside the program, only where none exists.
    local database=build/src/ui/test.s3db
    [ -e "$database" ] || { sqlite3 "$database" <packaging/sample.sql && echo "Created $database"; }
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "No display found. Start the program on a desktop, or under a virtual one:" >&2
        echo "  xvfb-run -a ./build.sh run" >&2
        exit 1
    fi
    exec build/src/ui/dbtest
}

run_fuzz() {
    install_missing "${PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
    cmake --workflow --preset fuzz
    # The database target writes a file per input; memory-backed storage keeps that quick.
    if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
    export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    local target
    for target in parameter_scanner database_file; do
        # New inputs go to build-fuzz/corpus/, a crashing one to build-fuzz/artifacts/.
        mkdir -p "build-fuzz/corpus/$target" build-fuzz/artifacts
        "build-fuzz/tests/fuzz/${target}_fuzz" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=30 -max_len=65536 \
            -print_final_stats=1 -dict="tests/fuzz/$target.dict" -artifact_prefix="build-fuzz/artifacts/$target-" \
            "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target"
    done
}

# The libraries the Windows build links, built once into a cache folder
# (cmake/windows/deps/CMakeLists.txt says which versions and options).
windows_dependencies() {
    install_missing "${PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    local cache=${DBTEST_WINDOWS_CACHE:-$HOME/.cache/dbtest-windows}
    mkdir -p "$cache/recipe"
    # One clone at a time builds in the shared folder; others wait here.
    (
        flock 9
        # Built from a copy in the cache, so that every clone shares one build.
        cmake -E copy_if_different cmake/windows/deps/*.cmake cmake/windows/deps/CMakeLists.txt \
            cmake/windows/mingw-w64-x86_64.cmake tools/windows/apt-source.sh "$cache/recipe/"
        cmake -S "$cache/recipe" -B "$cache/build" -DDBTEST_WINDOWS_CACHE="$cache" >/dev/null
        cmake --build "$cache/build"
    ) 9>"$cache/.lock"
}

windows_exe() {
    windows_dependencies
    cmake --preset windows
    cmake --build --preset windows-exe
    local exe=build-windows/src/ui/dbtest.exe
    echo "Built $exe ($(du -h "$exe" | cut -f1)), needing: $(x86_64-w64-mingw32-objdump -p "$exe" \
        | sed -n 's/.*DLL Name: //p' | sort | tr '\n' ' ')"
}

case "${1:-}" in
    run) run_program ;;
    test)
        install_missing "${PACKAGES[@]}"
        cmake --workflow --preset default
        cmake --workflow --preset asan
        ;;
    build) build ;;
    bench)
        install_missing "${PACKAGES[@]}"
        cmake --workflow --preset bench
        bench/run-table.sh build-bench
        ;;
    fuzz) run_fuzz ;;
    screenshot)
        build
        docs/make-screenshot.sh build docs/screenshot.png
        ;;
    test-windows)
        windows_dependencies
        CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)} cmake --workflow --preset windows
        ;;
    windows) windows_exe ;;
    screenshot-windows)
        windows_exe
        cmake --build --preset windows --target windows_screenshot
        ;;
    package)
        install_missing "${PACKAGES[@]}"
        cmake --workflow --preset package
        windows_dependencies
        cmake --workflow --preset windows-package
        ;;
    *)
        echo "usage: $0 run|test|build|bench|fuzz|screenshot|test-windows|windows|screenshot-windows|package" >&2
        exit 2
        ;;
esac

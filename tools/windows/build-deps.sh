#!/usr/bin/env bash
# Builds the Windows (x86_64-w64-mingw32) libraries the cross-build links:
# the SQLite amalgamation, GoogleTest and a static Qt 6 (Core, Gui, Widgets,
# Test). Sources are the Debian packages matching the versions installed on
# this machine, so the Windows build uses the same library versions as the
# Linux build. Each library is built once into the cache folder and reused
# while its stamp (package version, options, compiler, toolchain) matches.
#   build-deps.sh <cache folder> [sqlite|googletest|qt]...
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cache=$1
shift
toolchain="$root/cmake/windows/mingw-w64-x86_64.cmake"
triple=x86_64-w64-mingw32
jobs=${DBTEST_WINDOWS_JOBS:-$(nproc)}

mkdir -p "$cache"
# One build at a time per cache folder.
exec 9>"$cache/.lock"
flock 9

installed_version() {
    dpkg-query -W -f='${Version}' "$1"
}

# The stamp names everything the built result depends on.
stamp_text() {
    local name=$1 version=$2 options=$3
    printf 'library=%s\nversion=%s\noptions=%s\ncompiler=%s\ntoolchain=%s\n' \
        "$name" "$version" "$options" \
        "$("$triple-g++-posix" -dumpfullversion)" \
        "$(sha256sum "$toolchain" | cut -d' ' -f1)"
}

is_current() {
    local prefix=$1 stamp=$2
    [ -f "$prefix.stamp" ] && [ "$(cat "$prefix.stamp")" = "$stamp" ]
}

# Unpacks Debian's source of <package>=<version> into a fresh work folder.
fetch_source() {
    local package=$1 version=$2 work=$3
    rm -rf "$work"
    mkdir -p "$work"
    "$here/apt-source.sh" "$cache/apt" "$cache/sources" "$package=$version" >/dev/null
    # apt has already checked the files against the signed archive index.
    dpkg-source --no-check -x "$cache/sources/${package}_${version#*:}.dsc" "$work/src" >/dev/null
}

build_sqlite() {
    local version prefix options stamp work
    version=$(installed_version libsqlite3-dev)
    prefix="$cache/sqlite"
    # The same compile-time options Debian uses that matter to the program.
    options="-DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_THREADSAFE=1 -DSQLITE_DEFAULT_FOREIGN_KEYS=0 -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_RTREE -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000"
    stamp=$(stamp_text sqlite "$version" "$options test-dlls=marked,without-open-v2,old,32-bit,text")
    is_current "$prefix" "$stamp" && return 0
    echo "Building SQLite $version for Windows"
    work="$cache/build/sqlite"
    fetch_source sqlite3 "$version" "$work"
    (cd "$work/src" && ./configure --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
    rm -rf "$prefix"
    mkdir -p "$prefix/include" "$prefix/lib"
    # shellcheck disable=SC2086
    "$triple-gcc-posix" -O2 $options -c "$work/src/sqlite3.c" -o "$work/sqlite3.o"
    "$triple-ar" rcs "$prefix/lib/libsqlite3.a" "$work/sqlite3.o"
    cp "$work/src/sqlite3.h" "$work/src/sqlite3ext.h" "$prefix/include/"
    build_engine_test_dlls "$work" "$prefix/test-dlls" "$options"
    rm -rf "$work"
    echo "$stamp" > "$prefix.stamp"
}

# DLLs that the tests put beside the program as its sqlite3.dll: the same
# engine marked by a compile-time option the linked one lacks, one lacking
# sqlite3_open_v2, one claiming to be older than the program accepts, and a
# 32-bit one.
build_engine_test_dlls() {
    local work=$1 out=$2 options=$3
    mkdir -p "$out"
    # shellcheck disable=SC2086
    "$triple-gcc-posix" -O1 $options -DSQLITE_DEFAULT_CACHE_SIZE=-2001 -shared "$work/src/sqlite3.c" -o "$out/marked.dll"
    # shellcheck disable=SC2086
    "$triple-gcc-posix" -O1 $options -shared -Wl,--exclude-symbols,sqlite3_open_v2 "$work/src/sqlite3.c" \
        -o "$out/without-open-v2.dll"
    sed -e 's/^#define SQLITE_VERSION_NUMBER .*/#define SQLITE_VERSION_NUMBER 3030001/' \
        -e 's/^#define SQLITE_VERSION  .*/#define SQLITE_VERSION        "3.30.1"/' "$work/src/sqlite3.c" > "$work/old.c"
    # shellcheck disable=SC2086
    "$triple-gcc-posix" -O1 $options -shared "$work/old.c" -o "$out/old.dll"
    printf 'int sqlite3_libversion_number(void) { return 3040001; }\n' > "$work/tiny.c"
    i686-w64-mingw32-gcc-posix -shared "$work/tiny.c" -o "$out/32-bit.dll"
    printf 'This is not a library.\n' > "$out/text.dll"
}

build_googletest() {
    local version prefix options stamp work
    version=$(installed_version googletest)
    prefix="$cache/googletest"
    options="-DCMAKE_BUILD_TYPE=Release -Dgtest_disable_pthreads=OFF"
    stamp=$(stamp_text googletest "$version" "$options")
    is_current "$prefix" "$stamp" && return 0
    echo "Building GoogleTest $version for Windows"
    work="$cache/build/googletest"
    rm -rf "$work" "$prefix"
    # shellcheck disable=SC2086
    cmake -S /usr/src/googletest -B "$work" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$prefix" $options >/dev/null
    cmake --build "$work" --parallel "$jobs" >/dev/null
    cmake --install "$work" >/dev/null
    rm -rf "$work"
    echo "$stamp" > "$prefix.stamp"
}

build_qt() {
    local version prefix options stamp work
    version=$(installed_version qt6-base-dev-tools)
    prefix="$cache/qt6"
    # Only what the program and its tests use: Core, Gui, Widgets and Test,
    # the Windows and off-screen platforms, the Windows styles, PNG and XPM
    # images (the styles' own), accessibility. Optimised for size, with each
    # function in a section of its own so that the program's link drops what
    # it never calls. Debian's source leaves out the tablet headers; Direct2D
    # 1.1 does not build with MinGW here. Without Direct2D the DirectWrite font
    # database is not built while the Windows platform still asks for it, so
    # it goes too (the platform's default, the GDI font database, stays).
    options="-release -static -static-runtime -optimize-size -xplatform win32-g++ -qt-host-path /usr
        -nomake examples -nomake tests
        -no-opengl -no-dbus -no-icu -no-feature-sql -no-feature-network -no-feature-xml
        -no-feature-printsupport -no-feature-concurrent
        -no-feature-tabletevent -no-feature-direct2d -no-feature-direct2d1_1 -no-feature-directwrite3
        -no-feature-vulkan
        -no-feature-pdf -no-feature-movie -no-feature-gif -no-feature-ico -no-feature-jpeg
        -no-feature-imageformat_ppm -no-feature-imageformat_xbm
        -no-feature-textodfwriter -no-feature-textmarkdownreader -no-feature-textmarkdownwriter
        -no-feature-systemtrayicon -no-feature-sessionmanager
        -no-feature-mdiarea -no-feature-dockwidget -no-feature-calendarwidget -no-feature-datetimeedit
        -no-feature-lcdnumber -no-feature-dial -no-feature-fontcombobox -no-feature-fontdialog
        -no-feature-colordialog -no-feature-filedialog -no-feature-fscompleter -no-feature-wizard
        -no-feature-keysequenceedit -no-feature-commandlinkbutton -no-feature-columnview
        -no-feature-undoview -no-feature-undogroup -no-feature-undostack -no-feature-undocommand
        -no-feature-graphicsview -no-feature-splashscreen -no-feature-syntaxhighlighter
        -no-feature-datawidgetmapper
        -qt-zlib -qt-libpng -qt-freetype -qt-harfbuzz -qt-pcre
        -no-fontconfig"
    local sections="-ffunction-sections -fdata-sections"
    options=$(echo $options)
    stamp=$(stamp_text qt6-base "$version" "$options $sections")
    is_current "$prefix" "$stamp" && return 0
    echo "Building a static Qt $version for Windows (takes a while)"
    local started=$SECONDS
    work="$cache/build/qt6"
    fetch_source qt6-base "$version" "$work"
    rm -rf "$prefix"
    mkdir -p "$work/build"
    # shellcheck disable=SC2086
    (cd "$work/build" && "$work/src/configure" -prefix "$prefix" $options -- \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_C_FLAGS="$sections" -DCMAKE_CXX_FLAGS="$sections" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake \
        > "$work/configure.log" 2>&1) || { tail -n 60 "$work/configure.log"; exit 1; }
    cmake --build "$work/build" --parallel "$jobs" > "$work/build.log" 2>&1 \
        || { tail -n 60 "$work/build.log"; exit 1; }
    cmake --install "$work/build" > "$work/install.log" 2>&1 \
        || { tail -n 60 "$work/install.log"; exit 1; }
    rm -rf "$work"
    echo "$stamp" > "$prefix.stamp"
    echo "Built Qt in $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s"
}

[ $# -eq 0 ] && set -- sqlite googletest qt
for library in "$@"; do
    "build_$library"
done

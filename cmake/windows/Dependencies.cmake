# Where the Windows cross-build finds what it links and how it runs its
# tests: the libraries cmake/windows/deps builds into the cache
# folder, the host's Qt tools, and Wine with the environment every test
# program gets. Included by the top-level CMakeLists.txt when cross-compiling
# for Windows; the compilers themselves come from mingw-w64-x86_64.cmake.

if(DEFINED ENV{DBTEST_WINDOWS_CACHE})
  set(default_cache "$ENV{DBTEST_WINDOWS_CACHE}")
else()
  set(default_cache "$ENV{HOME}/.cache/dbtest-windows")
endif()
set(DBTEST_WINDOWS_CACHE "${default_cache}" CACHE PATH "Libraries built for Windows, and the Wine prefixes")

# The cross-built SQLite, GoogleTest and static Qt.
list(APPEND CMAKE_PREFIX_PATH "${DBTEST_WINDOWS_CACHE}/qt6" "${DBTEST_WINDOWS_CACHE}/googletest")
list(APPEND CMAKE_FIND_ROOT_PATH "${DBTEST_WINDOWS_CACHE}/qt6" "${DBTEST_WINDOWS_CACHE}/googletest")
set(SQLite3_INCLUDE_DIR "${DBTEST_WINDOWS_CACHE}/sqlite/include" CACHE PATH "")
set(SQLite3_LIBRARY "${DBTEST_WINDOWS_CACHE}/sqlite/lib/libsqlite3.a" CACHE FILEPATH "")
set(DBTEST_ENGINE_TEST_DLLS "${DBTEST_WINDOWS_CACHE}/sqlite/test-dlls" CACHE PATH
    "Folder of the DLLs the engine tests put beside a program")

# Qt's tools (moc, uic, rcc) are the host's.
execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH OUTPUT_VARIABLE host_multiarch
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/${host_multiarch}/cmake" CACHE PATH "")

# Every test program runs under Wine in a private prefix. A Windows process
# does not see the QT_* variables of the Unix environment; Wine hands
# WINEQT_* over to it as QT_*. The off-screen platform draws with FreeType
# and needs a font folder, given through Wine's Z: drive. Qt Test writes to
# the Windows debug log unless told otherwise.
# It is this build tree's own, so that the programs of two clones' test runs
# never share a prefix or its server: a copy of the template, the prefix in
# the cache that the others are copied from. No test program runs in the
# template; it is only ever used under its lock, so a copy of it is taken
# while nothing writes.
set(DBTEST_WINE_TEMPLATE "${DBTEST_WINDOWS_CACHE}/wine/template")
set(DBTEST_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine/prefix")
# A prefix whose drive E: is a scratch folder, for the tests that need the
# stored drive path to exist (the main prefix has no E:), for this build tree alone.
set(DBTEST_WINE_SCRATCH_PREFIX "${CMAKE_BINARY_DIR}/wine/scratch-prefix")
set(DBTEST_WINE_ENVIRONMENT
    WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml="
    WINEQT_QPA_PLATFORM=offscreen
    "WINEQT_QPA_FONTDIR=Z:\\usr\\share\\fonts\\truetype\\dejavu"
    WINEQT_FORCE_STDERR_LOGGING=1)
if(DBTEST_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/windows/run-under-wine.sh
      env WINEPREFIX=${DBTEST_WINE_PREFIX} ${DBTEST_WINE_ENVIRONMENT} ${DBTEST_WINE})
endif()
# tools/windows/drive-exe.sh runs the program on Wine's own window system, in
# a fresh copy of the template for each run (Wine binds a prefix's desktop to
# the display its server first saw).
set(DBTEST_DRIVE_EXE_ENVIRONMENT WINELOADER=${DBTEST_WINE} WINEPREFIX=${DBTEST_WINE_TEMPLATE})

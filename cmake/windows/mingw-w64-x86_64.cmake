# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (POSIX thread
# model, so std::thread and std::mutex work) and runs the results under
# Wine: CTest and gtest_discover_tests start every test program through
# CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

# Libraries and packages come from the MinGW sysroot and from the prefixes
# given in CMAKE_PREFIX_PATH (the cross-built SQLite, GoogleTest and Qt);
# programs run during the build come from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: no libgcc_s, libstdc++ or winpthread DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian's wine wrapper warns on every start when the 32-bit half is
# missing; the 64-bit loader runs our 64-bit programs directly.
find_program(DBTEST_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
if(DBTEST_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DBTEST_WINE})
endif()

# Makes a Wine prefix and initialises it once, so that a test program run
# under Wine finds a ready prefix whatever ran before on the machine. Wine
# makes a missing prefix folder only when its parent exists, and the first
# program started in a new prefix pays for its set-up.
#   cmake -DWINE=<loader> -DPREFIX=<prefix> -P WinePrefix.cmake
# Also included by other scripts with WINE and PREFIX set.
get_filename_component(prefix_parent "${PREFIX}" DIRECTORY)
file(MAKE_DIRECTORY "${prefix_parent}")
# Builds of several clones may share the prefix: one sets it up, the others wait.
# The lock lasts until released or the process ends (GUARD FILE crashes
# CMake 3.25 in script mode).
file(LOCK "${PREFIX}.lock" GUARD PROCESS TIMEOUT 900)
if(NOT EXISTS "${PREFIX}/system.reg")
  file(MAKE_DIRECTORY "${PREFIX}")
  get_filename_component(wine_dir "${WINE}" DIRECTORY)
  find_program(wineserver NAMES wineserver64 wineserver HINTS "${wine_dir}" REQUIRED)
  execute_process(COMMAND env WINEPREFIX=${PREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" ${WINE} wineboot --init
                  INPUT_FILE /dev/null OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE result)
  # wineboot returns before the prefix's registry is written out: its server does that as it ends.
  execute_process(COMMAND env WINEPREFIX=${PREFIX} ${wineserver} -w)
  if(NOT result EQUAL 0 OR NOT EXISTS "${PREFIX}/system.reg")
    message(FATAL_ERROR "wineboot could not set up the Wine prefix ${PREFIX} (exit ${result})")
  endif()
  message(STATUS "Wine prefix ${PREFIX} set up")
endif()
file(LOCK "${PREFIX}.lock" RELEASE)

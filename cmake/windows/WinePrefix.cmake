# Makes a Wine prefix ready for test programs, so that one run under Wine finds
# a working prefix whatever ran or stopped half-way before it on the machine.
# A prefix found broken (a file Wine needs is missing, or a program does not
# start in it) is removed and made again: by wineboot, or with FROM as a copy
# of that prefix (made ready first). With COPY, the prefix is then copied to a
# folder for the caller alone, whose Wine server no other run shares.
#   cmake -DWINE=<loader> -DPREFIX=<prefix> [-DFROM=<prefix>] [-DCOPY=<folder>] -P WinePrefix.cmake
# Also included by other scripts with these variables set.
get_filename_component(prefix_parent "${PREFIX}" DIRECTORY)
file(MAKE_DIRECTORY "${prefix_parent}")

# One run at a time works on a prefix: the script runs itself again under
# flock(1) on <prefix>.lock, which every user of the prefix takes the same
# way. flock holds the lock itself (-o), so that no Wine server started here,
# which outlives this script, keeps it. (file(LOCK) in script mode is not
# used: GUARD FILE crashes CMake 3.25 there.)
if(NOT HOLDS_PREFIX_LOCK)
  execute_process(COMMAND flock -n "${PREFIX}.lock" true RESULT_VARIABLE free)
  if(NOT free EQUAL 0)
    message(STATUS "Waiting for another run to finish with the Wine prefix ${PREFIX}")
  endif()
  execute_process(COMMAND flock -o -w 900 "${PREFIX}.lock"
                          ${CMAKE_COMMAND} -DHOLDS_PREFIX_LOCK=ON -DWINE=${WINE} -DPREFIX=${PREFIX} -DFROM=${FROM} -DCOPY=${COPY}
                          -P ${CMAKE_CURRENT_LIST_DIR}/WinePrefix.cmake
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Could not make the Wine prefix ${PREFIX} ready (exit ${result})")
  endif()
  return()
endif()

set(wine_environment WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
get_filename_component(wine_dir "${WINE}" DIRECTORY)
find_program(wineserver NAMES wineserver64 wineserver HINTS "${wine_dir}" REQUIRED)

# Sets <fault> to what is wrong with <prefix>, or to "" when a program runs in it.
function(find_prefix_fault prefix fault)
  if(NOT EXISTS "${prefix}/system.reg")
    set(${fault} "no system.reg" PARENT_SCOPE)
  elseif(NOT EXISTS "${prefix}/drive_c/windows/system32/kernel32.dll")
    set(${fault} "no system32/kernel32.dll" PARENT_SCOPE)
  else()
    execute_process(COMMAND env WINEPREFIX=${prefix} ${wine_environment} ${WINE} cmd /c exit 0
                    INPUT_FILE /dev/null OUTPUT_QUIET ERROR_QUIET TIMEOUT 120 RESULT_VARIABLE result)
    if(result EQUAL 0)
      set(${fault} "" PARENT_SCOPE)
    else()
      set(${fault} "a program does not start in it: ${result}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Wine finds a prefix's server by the folder's inode number, which a folder
# made where another was just removed may get again: before a prefix is
# removed or first used, any server still serving its folder's number is let
# end (it does once its programs are gone).
function(wait_for_server prefix)
  execute_process(COMMAND env WINEPREFIX=${prefix} ${wineserver} -w TIMEOUT 120 ERROR_QUIET)
endfunction()
function(remove_prefix prefix)
  wait_for_server("${prefix}")
  file(REMOVE_RECURSE "${prefix}")
endfunction()

# A prefix is made beside its place and moved there only once it works: one
# that a stopped run left half-made is never found at the prefix's path.
set(unfinished "${PREFIX}.unfinished")
if(EXISTS "${unfinished}")
  message(STATUS "Wine prefix ${PREFIX}: removing the one a stopped run left half-made")
  remove_prefix("${unfinished}")
endif()
if(EXISTS "${PREFIX}")
  find_prefix_fault("${PREFIX}" fault)
  if(fault)
    message(STATUS "Wine prefix ${PREFIX} is broken (${fault}); making it again")
    remove_prefix("${PREFIX}")
  endif()
endif()
if(NOT EXISTS "${PREFIX}")
  file(MAKE_DIRECTORY "${unfinished}")
  wait_for_server("${unfinished}")
  if(FROM)
    execute_process(COMMAND ${CMAKE_COMMAND} -DWINE=${WINE} -DPREFIX=${FROM} -DCOPY=${unfinished}
                            -P ${CMAKE_CURRENT_LIST_DIR}/WinePrefix.cmake RESULT_VARIABLE result)
  else()
    execute_process(COMMAND env WINEPREFIX=${unfinished} ${wine_environment} ${WINE} wineboot --init
                    INPUT_FILE /dev/null OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE result)
    # wineboot returns before the registry is written out: its server does that as it ends.
    wait_for_server("${unfinished}")
  endif()
  find_prefix_fault("${unfinished}" fault)
  if(NOT result EQUAL 0 OR fault)
    message(FATAL_ERROR "Could not set up the Wine prefix ${PREFIX} (exit ${result}; ${fault})")
  endif()
  wait_for_server("${unfinished}")
  file(RENAME "${unfinished}" "${PREFIX}")
  message(STATUS "Wine prefix ${PREFIX} set up")
endif()

if(COPY)
  # Copied once its server has ended, so that no file changes meanwhile. A
  # copy works where it is put: the prefix holds no path of its own.
  wait_for_server("${PREFIX}")
  if(EXISTS "${COPY}")
    remove_prefix("${COPY}")
  endif()
  get_filename_component(copy_parent "${COPY}" DIRECTORY)
  file(MAKE_DIRECTORY "${copy_parent}")
  execute_process(COMMAND cp -a "${PREFIX}" "${COPY}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT EXISTS "${COPY}/drive_c/windows/system32/kernel32.dll")
    message(FATAL_ERROR "Could not copy the Wine prefix ${PREFIX} to ${COPY}")
  endif()
  # Debian's Wine keeps in the prefix the name of the temporary folder its
  # server's socket lives in, which a server ending may remove; without it
  # the copy's first program makes a folder of the copy's own.
  file(REMOVE "${COPY}/wineserver")
  wait_for_server("${COPY}")
endif()

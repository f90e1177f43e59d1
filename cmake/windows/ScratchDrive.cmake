# The Wine prefix whose drive E: is a scratch folder, for the tests that need
# the stored drive path to exist. Run as a test (cmake -P) before them:
#   -DWINE=<loader> -DPREFIX=<the template prefix> -DCOPY=<this build's scratch prefix> -DDRIVE=<folder for E:>
# The scratch prefix is a fresh copy of the template for this build tree
# alone: E: is mapped before its first program starts (Wine reads a prefix's
# drive list when its server starts), and no other run's server is stopped.
include(${CMAKE_CURRENT_LIST_DIR}/WinePrefix.cmake)
file(REMOVE_RECURSE "${DRIVE}")
file(MAKE_DIRECTORY "${DRIVE}")
file(CREATE_LINK "${DRIVE}" "${COPY}/dosdevices/e:" SYMBOLIC)
execute_process(COMMAND env WINEPREFIX=${COPY} WINEDEBUG=-all ${WINE} cmd /c "cd /d E:\\"
                INPUT_FILE /dev/null OUTPUT_QUIET ERROR_QUIET TIMEOUT 120 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "No program sees E: in the Wine prefix ${COPY} (exit ${result})")
endif()
message(STATUS "E: of ${COPY} is ${DRIVE}")

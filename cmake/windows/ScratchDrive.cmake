# The Wine prefix whose drive E: is a scratch folder, for the tests that need
# the stored drive path to exist. Run as a test (cmake -P) before them:
#   -DWINE=<loader> -DPREFIX=<prefix> -DDRIVE=<folder for E:>
# Wine reads a prefix's drive list when its server starts, so the server is
# stopped once E: is mapped and the tests start a fresh one.
include(${CMAKE_CURRENT_LIST_DIR}/WinePrefix.cmake)
get_filename_component(wine_dir "${WINE}" DIRECTORY)
find_program(wineserver NAMES wineserver64 wineserver HINTS "${wine_dir}" REQUIRED)
execute_process(COMMAND env WINEPREFIX=${PREFIX} ${wineserver} -k ERROR_QUIET)
execute_process(COMMAND env WINEPREFIX=${PREFIX} ${wineserver} -w)
file(REMOVE_RECURSE "${DRIVE}")
file(MAKE_DIRECTORY "${DRIVE}")
file(CREATE_LINK "${DRIVE}" "${PREFIX}/dosdevices/e:" SYMBOLIC)
message(STATUS "E: of ${PREFIX} is ${DRIVE}")

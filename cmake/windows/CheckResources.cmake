# Reads the resources of a built dbtest.exe back and checks them: the icon
# (every size of the program's icon file), the version (product name, file
# and product version, description) and the manifest (per-monitor DPI
# awareness, long paths, the supported Windows versions). Run as a test:
#   cmake -DEXE=<dbtest.exe> -DVERSION=<x.y.z> -DICON=<dbtest.ico> -P CheckResources.cmake
cmake_minimum_required(VERSION 3.25)
set(failures "")

# The icon sizes icotool lists for an .ico file.
function(icon_sizes ico out)
  execute_process(COMMAND icotool -l ${ico} OUTPUT_VARIABLE listing)
  string(REGEX MATCHALL "--width=[0-9]+" widths "${listing}")
  list(TRANSFORM widths REPLACE "--width=" "")
  list(SORT widths COMPARE NATURAL)
  set(${out} "${widths}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND wrestool -x --type=14 ${EXE} OUTPUT_FILE ${EXE}.icon.ico)
icon_sizes(${EXE}.icon.ico found_sizes)
icon_sizes(${ICON} expected_sizes)
if(NOT found_sizes STREQUAL expected_sizes OR NOT found_sizes)
  list(APPEND failures "icon sizes ${found_sizes}, not ${expected_sizes}")
endif()

# The version block: its strings are UTF-16, each name followed by its value.
execute_process(COMMAND sh -c "wrestool -x --raw --type=16 '${EXE}' | strings -el" OUTPUT_VARIABLE version_text)
string(REPLACE "\n" ";" version_lines "${version_text}")
foreach(name_value "ProductName=dbtest" "FileVersion=${VERSION}" "ProductVersion=${VERSION}"
                   "OriginalFilename=dbtest.exe")
  string(REPLACE "=" ";" pair "${name_value}")
  list(GET pair 0 name)
  list(GET pair 1 value)
  list(FIND version_lines "${name}" at)
  math(EXPR value_at "${at} + 1")
  list(LENGTH version_lines count)
  if(at LESS 0 OR value_at GREATER_EQUAL count)
    list(APPEND failures "no ${name}")
    continue()
  endif()
  list(GET version_lines ${value_at} found)
  if(NOT found STREQUAL value)
    list(APPEND failures "${name} is \"${found}\", not \"${value}\"")
  endif()
endforeach()
if(NOT version_text MATCHES "FileDescription\n[^\n]+")
  list(APPEND failures "no FileDescription")
endif()

execute_process(COMMAND wrestool -x --raw --type=24 ${EXE} OUTPUT_VARIABLE manifest)
string(REGEX MATCHALL "<supportedOS Id=" supported "${manifest}")
list(LENGTH supported supported_count)
if(NOT manifest MATCHES "<dpiAwareness[^>]*>PerMonitorV2")
  list(APPEND failures "manifest: no per-monitor DPI awareness")
endif()
if(NOT manifest MATCHES "<longPathAware[^>]*>true<")
  list(APPEND failures "manifest: not long-path aware")
endif()
if(NOT supported_count EQUAL 4)
  list(APPEND failures "manifest: ${supported_count} supported Windows versions, not 4")
endif()
if(NOT manifest MATCHES "version=\"${VERSION}.0\"")
  list(APPEND failures "manifest: not version ${VERSION}.0")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "dbtest.exe resources:\n  ${text}")
endif()
message(STATUS "dbtest.exe: icon (${found_sizes}), version ${VERSION}, manifest: all present")

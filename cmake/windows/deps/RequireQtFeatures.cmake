# Fails when a feature the program needs is off in Qt's configuration: turning
# a feature off turns off, without a word, every feature that needs it.
#   cmake -DCACHE=<Qt build>/CMakeCache.txt -DFEATURES=<a,b,...> -P RequireQtFeatures.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" FEATURES "${FEATURES}")
file(STRINGS "${CACHE}" off REGEX "^QT_FEATURE_[a-z0-9_]+:INTERNAL=OFF$")
set(missing "")
foreach(feature IN LISTS FEATURES)
  if("QT_FEATURE_${feature}:INTERNAL=OFF" IN_LIST off)
    list(APPEND missing ${feature})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "Qt is configured without features the program needs: ${missing}")
endif()

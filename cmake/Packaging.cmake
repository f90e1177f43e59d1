# Release packages made by CPack: the program with an empty sample database
# beside it, a folder the user unpacks somewhere writable and runs from there
# (the program works on the test.s3db in its own folder). Windows gets a ZIP
# of one self-contained dbtest.exe; Linux a .tar.gz that relies on the
# distribution's Qt 6 runtime.
find_program(DBTEST_SQLITE3_SHELL sqlite3 REQUIRED)
set(sample_database ${CMAKE_BINARY_DIR}/package/test.s3db)
add_custom_command(OUTPUT ${sample_database}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND ${CMAKE_COMMAND} -E rm -f ${sample_database}
  COMMAND ${DBTEST_SQLITE3_SHELL} ${sample_database} ".read ${PROJECT_SOURCE_DIR}/packaging/sample.sql"
  COMMENT "Creating the empty sample database"
  VERBATIM)
add_custom_target(sample_database ALL DEPENDS ${sample_database})

install(TARGETS dbtest RUNTIME DESTINATION .)
install(FILES ${sample_database} DESTINATION .)
if(WIN32)
  set(package_system windows-x86_64)
  set(CPACK_GENERATOR ZIP)
else()
  set(package_system linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_GENERATOR TGZ)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-linux.txt DESTINATION . RENAME README.txt)
  # The window's icon, for a desktop entry or a launcher.
  install(FILES ${PROJECT_SOURCE_DIR}/src/ui/icon/dbtest.png DESTINATION .)
endif()

set(CPACK_PACKAGE_NAME dbtest)
set(CPACK_PACKAGE_VENDOR dbtest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME dbtest-${PROJECT_VERSION}-${package_system})
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)

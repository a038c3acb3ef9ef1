# The Windows builds' package: a zip per architecture holding kestrove.exe
# and kestrove-names.exe (installed by their folders' rules), the README
# with the screenshots it shows, and the licence.
# README.txt (the Windows users' own: docs/README-windows.md) and
# LICENSE.txt, with the CR LF line endings Windows' own programs expect, so
# that Notepad of any age and a double click open them.
foreach(text docs/README-windows.md:README LICENSE:LICENSE)
  string(REPLACE ":" ";" pair ${text})
  list(GET pair 0 source)
  list(GET pair 1 stem)
  file(READ ${PROJECT_SOURCE_DIR}/${source} content)
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${PROJECT_BINARY_DIR}/generated/${stem}.txt "${content}")
  install(FILES ${PROJECT_BINARY_DIR}/generated/${stem}.txt DESTINATION .)
endforeach()
install(FILES ${KESTROVE_SCREENSHOTS} DESTINATION docs)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(architecture win64)
else()
  set(architecture win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kestrove)
set(CPACK_PACKAGE_VENDOR "The Kestrove developers")
set(CPACK_PACKAGE_FILE_NAME kestrove-${PROJECT_VERSION}-${architecture})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Every entry dated the release day, so that a zip repeats byte for byte.
set(KESTROVE_ZIP_DATE "2026-12-12 12:00:00 UTC")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ZipDates.cmake.in
               ${PROJECT_BINARY_DIR}/generated/ZipDates.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/generated/ZipDates.cmake)
# The packing still leaves times of its own (the staging's change time) and
# the builder's user in each entry's extra fields: written again without.
configure_file(${PROJECT_SOURCE_DIR}/cmake/ZipNormalize.cmake.in
               ${PROJECT_BINARY_DIR}/generated/ZipNormalize.cmake @ONLY)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/generated/ZipNormalize.cmake)
include(CPack)

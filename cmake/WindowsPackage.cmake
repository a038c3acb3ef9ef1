# The Windows builds' package: a zip per architecture holding kestrove.exe
# and kestrove-names.exe (installed by their folders' rules), the README
# with the screenshots it shows, and the licence.
install(FILES README.md LICENSE DESTINATION .)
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
include(CPack)

# Install rules and the Debian packages (the Windows builds' zip is
# cmake/WindowsPackage.cmake): "kestrove" (the window) and
# "kestrove-names" (the command-line tool, without Qt). Every file that
# names the version gets it from project().

# The screenshots the README shows.
set(KESTROVE_SCREENSHOTS docs/screenshot.png docs/screenshot-windows.png
    docs/screenshot-windows-192dpi.png)

if(WIN32)
  include(cmake/WindowsPackage.cmake)
  return()
endif()

set(KESTROVE_APP_ID org.kestrove.Kestrove)
# The release date: the source's last change, so that builds repeat.
set(KESTROVE_RELEASE_DATE "2026-12-12")
set(KESTROVE_CHANGELOG_DATE "Sat, 12 Dec 2026 12:00:00 +0000")
set(generated ${PROJECT_BINARY_DIR}/generated)
set(doc_window ${CMAKE_INSTALL_DATADIR}/doc/kestrove)
set(doc_names ${CMAKE_INSTALL_DATADIR}/doc/kestrove-names)

find_program(GZIP gzip REQUIRED)
# Configures `template` into the build and compresses it as Debian does.
function(kestrove_gzipped template out)
  configure_file(${template} ${generated}/${out} @ONLY)
  add_custom_command(OUTPUT ${generated}/${out}.gz
    COMMAND ${GZIP} -9nc ${generated}/${out} > ${generated}/${out}.gz
    DEPENDS ${generated}/${out} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY kestrove_gzipped ${generated}/${out}.gz)
endfunction()

# The command-line tool, where it is built (the run command builds the
# window alone).
if(TARGET kestrove-names)
  kestrove_gzipped(resources/man/kestrove-names.1.in kestrove-names.1)
  set(PACKAGE kestrove-names)
  kestrove_gzipped(resources/debian/changelog.in names/changelog)
  install(FILES ${generated}/kestrove-names.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT names)
  install(FILES ${generated}/names/changelog.gz DESTINATION ${doc_names} COMPONENT names)
  install(FILES LICENSE DESTINATION ${doc_names} RENAME copyright COMPONENT names)
  list(APPEND CPACK_COMPONENTS_ALL names)
endif()

if(KESTROVE_BUILD_APP)
  kestrove_gzipped(resources/man/kestrove.1.in kestrove.1)
  set(PACKAGE kestrove)
  kestrove_gzipped(resources/debian/changelog.in window/changelog)
  configure_file(resources/kestrove.metainfo.xml.in ${generated}/${KESTROVE_APP_ID}.metainfo.xml
                 @ONLY)
  install(FILES ${generated}/kestrove.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT window)
  install(FILES resources/kestrove.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT window)
  install(FILES ${generated}/${KESTROVE_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
  foreach(size 16 32 48 256)
    install(FILES resources/kestrove-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME kestrove.png COMPONENT window)
  endforeach()
  install(FILES resources/kestrove.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          COMPONENT window)
  # The README and what it links to.
  install(FILES README.md DESTINATION ${doc_window} COMPONENT window)
  install(FILES ${KESTROVE_SCREENSHOTS} DESTINATION ${doc_window}/docs
          COMPONENT window)
  install(FILES bench/README.md DESTINATION ${doc_window}/bench COMPONENT window)
  install(FILES ${generated}/window/changelog.gz DESTINATION ${doc_window} COMPONENT window)
  install(FILES LICENSE DESTINATION ${doc_window} RENAME copyright COMPONENT window)
endif()
get_property(gzipped GLOBAL PROPERTY kestrove_gzipped)
add_custom_target(gzipped_docs ALL DEPENDS ${gzipped})

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
if(KESTROVE_BUILD_APP)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_PACKAGE_NAME kestrove)
set(CPACK_PACKAGE_VENDOR "The Kestrove developers")
set(CPACK_PACKAGE_CONTACT "Kestrove developers <kestrove@kestrove.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_NAMES_PACKAGE_NAME kestrove-names)
set(CPACK_DEBIAN_NAMES_PACKAGE_SECTION devel)
# Each package's own synopsis (the first line) and long text. One quoted
# argument each: several arguments would be joined with ";" into a list.
set(CPACK_COMPONENT_NAMES_DESCRIPTION
    "list the names a Windows PE/COFF module exports, on the command line
kestrove-names prints every name in the export name table of Windows
PE/COFF modules (DLL, EXE, OCX, BPL and the like), in table order; with
options, every export with its ordinal and address or forwarder, C++
names demangled, JSON for scripts, and every module under a folder. It
maps each file read-only and never loads or runs any of it.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME kestrove)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION devel)
# The window needs a platform plugin, which no library links to.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
    "list the names a Windows PE/COFF module exports, in a window
Kestrove lists every name in the export name table of a Windows PE/COFF
module (DLL, EXE, OCX, BPL and the like), in table order, beside its
position in the table, in a small Qt 6 window. The list can be saved as a
text file and a name copied to the clipboard. It maps the file read-only
and never loads or runs any of it.")

# A package without its real dependencies would install and then fail to
# start: building one stops instead when dpkg-shlibdeps is missing.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackCheck.cmake)

include(CPack)

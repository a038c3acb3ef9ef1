# Read by cpack before it builds the packages.
find_program(KESTROVE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT KESTROVE_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps is missing (Debian package dpkg-dev): without it the "
                      "packages would not name the libraries they need. scripts/package "
                      "installs it.")
endif()

# Each Debian package's description begins with its own synopsis; the
# project's one-line summary would otherwise be put before both.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
endif()

# Read by cpack before it builds the packages.
find_program(KESTROVE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT KESTROVE_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps is missing (Debian package dpkg-dev): without it the "
                      "packages would not name the libraries they need. scripts/package "
                      "installs it.")
endif()

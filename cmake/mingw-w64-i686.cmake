# Cross build for 32-bit Windows with Debian's mingw-w64 toolchain:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(MINGW_TRIPLET i686-w64-mingw32)
set(MINGW_FLAVOUR "")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Cross build for 32-bit Windows with Debian's mingw-w64 toolchain, in its
# POSIX-threads flavour, whose C++ library has std::mutex (GoogleTest needs
# it); winpthread is linked statically like the rest:
#   cmake -S . -B build-win32-tests -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686-posix.cmake \
#         -DKESTROVE_BUILD_WIN32_TESTS=ON
set(MINGW_TRIPLET i686-w64-mingw32)
set(MINGW_FLAVOUR -posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

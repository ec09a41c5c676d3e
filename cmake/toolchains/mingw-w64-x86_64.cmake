# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#         -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=OFF
# The programs come out as self-contained console executables: the C and C++
# runtimes are linked in statically, so a .exe needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALVO_MINGW_TRIPLET x86_64-w64-mingw32)

# Debian ships two thread models; either builds these programs. The posix one
# is preferred because its libstdc++ has the complete std::thread support.
find_program(CMAKE_CXX_COMPILER
  NAMES ${TALVO_MINGW_TRIPLET}-g++-posix ${TALVO_MINGW_TRIPLET}-g++ ${TALVO_MINGW_TRIPLET}-g++-win32
  REQUIRED)
# netdesk's SQLite is C, compiled with the matching C compiler.
find_program(CMAKE_C_COMPILER
  NAMES ${TALVO_MINGW_TRIPLET}-gcc-posix ${TALVO_MINGW_TRIPLET}-gcc ${TALVO_MINGW_TRIPLET}-gcc-win32
  REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TALVO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TALVO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

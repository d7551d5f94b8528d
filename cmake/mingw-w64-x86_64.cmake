# Cross build of korva.exe for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix
# or mingw-w64):
#   cmake -S . -B build-win --toolchain cmake/mingw-w64-x86_64.cmake && cmake --build build-win
# The tests run under Wine when wine64 is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVA_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${KORVA_MINGW_TRIPLE}-gcc-posix ${KORVA_MINGW_TRIPLE}-gcc
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KORVA_MINGW_TRIPLE}-g++-posix ${KORVA_MINGW_TRIPLE}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KORVA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# wine64 directly: /usr/bin/wine would also look for a 32-bit Wine and say so on every run.
find_program(KORVA_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine
             NO_CMAKE_FIND_ROOT_PATH)
if(KORVA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVA_WINE64})
endif()

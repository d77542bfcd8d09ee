# Cross-compiling for 32-bit Windows with MinGW-w64. The -posix compilers provide std::mutex,
# which GoogleTest needs; -static (top-level CMakeLists) keeps libwinpthread out of the imports.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KOVA_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${KOVA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOVA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${KOVA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KOVA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests of the Windows build run under Wine; script/with-wine gives them a prefix and display.
find_program(KOVA_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KOVA_WINE})

# Cross build for Windows (x86-64) with Debian's mingw-w64 (posix threads),
# whose programs run under Debian's Wine: CTest runs them through
# cmake/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LUCOMPAT_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LUCOMPAT_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUCOMPAT_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${LUCOMPAT_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${LUCOMPAT_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(LUCOMPAT_CXXFILT ${LUCOMPAT_MINGW}-c++filt)
# The compiler's run-time DLLs, which the programs load from beside them.
set(LUCOMPAT_RUNTIME_DLLS
  /usr/lib/gcc/${LUCOMPAT_MINGW}/12-posix/libstdc++-6.dll
  /usr/lib/gcc/${LUCOMPAT_MINGW}/12-posix/libgcc_s_seh-1.dll
  /usr/${LUCOMPAT_MINGW}/lib/libwinpthread-1.dll)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)

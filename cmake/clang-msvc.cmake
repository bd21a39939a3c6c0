# Cross build of the plug-ins for Windows (x86-64) in the Microsoft C++ ABI, as
# a host built with Microsoft's compiler links them: Debian's clang for
# x86_64-pc-windows-msvc, with mingw-w64's system headers and the header-only
# parts of its libstdc++ (there is no Microsoft C++ library here), linked by
# lld-link with no default library against import libraries made from the
# objects' own imports (cmake/MsvcImports.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(LUCOMPAT_MINGW x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_LINKER lld-link)
set(CMAKE_AR llvm-ar)
set(CMAKE_RANLIB llvm-ranlib)
set(CMAKE_NM llvm-nm)
# The target's objdump (GNU) reads any PE image, as the mingw build's checks do.
set(CMAKE_OBJDUMP ${LUCOMPAT_MINGW}-objdump)
set(LUCOMPAT_DLLTOOL llvm-dlltool)
set(LUCOMPAT_UNDNAME llvm-undname)
# Nothing of the target can be run or linked into a program here: the
# compiler is tried on a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(LUCOMPAT_MSVC_ABI ON)

set(LUCOMPAT_LIBSTDCXX /usr/lib/gcc/${LUCOMPAT_MINGW}/12-posix/include/c++)
# -fgnuc-version: mingw-w64's headers take the compiler for a GNU one (they
# would otherwise define __attribute__ away). The __GLIBCXX_* pair is what
# libstdc++'s configuration expects of a compiler with 128-bit integers.
string(JOIN " " CMAKE_CXX_FLAGS_INIT
  -fgnuc-version=12 -D__GLIBCXX_TYPE_INT_N_0=__int128 -D__GLIBCXX_BITSIZE_INT_N_0=128
  -nostdinc++ -isystem ${LUCOMPAT_LIBSTDCXX} -isystem ${LUCOMPAT_LIBSTDCXX}/${LUCOMPAT_MINGW}
  -isystem /usr/${LUCOMPAT_MINGW}/include)
# The host's DLL the plug-ins import the contract from.
set(LUCOMPAT_HOST_DLL vexhost.dll)

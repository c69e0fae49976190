# Cross build for Windows x64 with Debian's mingw-w64 (posix threads); the runtime is linked in
# statically so that the three .exe files need no DLL beside them. They and the tests run on
# this machine under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# wine's own diagnostics would land in the programs' captured standard error: they are
# silenced. WINEPREFIX is left to the caller (the Makefile puts one in the build directory).
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all wine)

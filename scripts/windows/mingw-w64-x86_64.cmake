# Cross build for 64-bit Windows on Debian: the MinGW-w64 compilers with POSIX
# threads, a Qt 6 built for MinGW (FM_QT_MINGW, its folder) with Debian's own
# Qt 6 of the same version as the host tools (moc, rcc, uic), and the disc
# libraries built for Windows (FM_WIN_DEPS, their prefix). scripts/windows/build.sh
# passes both.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# try_compile projects get the same two folders.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FM_QT_MINGW FM_WIN_DEPS)
if(NOT FM_QT_MINGW)
  set(FM_QT_MINGW $ENV{FM_QT_MINGW})
endif()
if(NOT FM_WIN_DEPS)
  set(FM_WIN_DEPS $ENV{FM_WIN_DEPS})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${FM_QT_MINGW} ${FM_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(PREPEND CMAKE_PREFIX_PATH ${FM_QT_MINGW})

# Qt's host tools come from Debian's Qt (qt6-base-dev-tools).
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config sees only the libraries built for Windows.
set(ENV{PKG_CONFIG_LIBDIR} ${FM_WIN_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

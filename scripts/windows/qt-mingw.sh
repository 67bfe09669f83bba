# Finds the Qt 6 for MinGW-w64 that the Windows build uses (sourced by
# build.sh, test.sh and .ci/run). fm_find_qt_mingw sets FM_QT_MINGW to its
# folder and returns 0, or sets FM_QT_MINGW_WHY and returns 1. In order:
#   $FM_QT_MINGW                      a Qt folder given by hand
#   $FM_WIN_CACHE/qt6-mingw           unpacked before
#   ../shared/toolchains/qt6.4.2-mingw64.tar.xz   unpacked into the cache
# (FM_SHARED overrides ../shared; FM_WIN_CACHE defaults to ~/.cache/fmreader-windows.)
fm_find_qt_mingw() {
  local root=${1:-.}
  local shared=${FM_SHARED:-$root/../shared}
  local cache=${FM_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/fmreader-windows}
  local tarball=$shared/toolchains/qt6.4.2-mingw64.tar.xz
  if [ -n "${FM_QT_MINGW:-}" ]; then
    if [ -f "$FM_QT_MINGW/lib/cmake/Qt6/Qt6Config.cmake" ] && [ -f "$FM_QT_MINGW/bin/Qt6Core.dll" ]; then
      return 0
    fi
    FM_QT_MINGW_WHY="FM_QT_MINGW=$FM_QT_MINGW holds no Qt 6 for MinGW (lib/cmake/Qt6, bin/Qt6Core.dll)"
    return 1
  fi
  local qt=$cache/qt6-mingw
  if [ -f "$tarball" ] && { [ ! -f "$qt/.unpacked" ] || [ "$tarball" -nt "$qt/.unpacked" ]; }; then
    rm -rf "$qt" "$cache/qt6-mingw.tmp"
    mkdir -p "$cache/qt6-mingw.tmp"
    tar xf "$tarball" -C "$cache/qt6-mingw.tmp"
    mv "$cache/qt6-mingw.tmp/qt6-mingw" "$qt"
    rm -rf "$cache/qt6-mingw.tmp"
    touch "$qt/.unpacked"
  fi
  if [ -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    FM_QT_MINGW=$qt
    return 0
  fi
  FM_QT_MINGW_WHY="no Qt 6 for MinGW: neither FM_QT_MINGW nor $tarball nor $qt (build one with $shared/toolchains/build-qt-mingw.sh or give its folder in FM_QT_MINGW)"
  return 1
}

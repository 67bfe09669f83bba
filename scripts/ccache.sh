# Sourced by the build scripts: FM_LAUNCHER_ARGS holds the configure arguments
# that put ccache in front of the compilers when it is installed (and
# FM_CCACHE is not 0), and none otherwise. Arguments in CMAKE_EXTRA_ARGS that
# name a launcher win.
FM_LAUNCHER_ARGS=()
if [ "${FM_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null &&
  [[ ${CMAKE_EXTRA_ARGS:-} != *COMPILER_LAUNCHER* ]]; then
  FM_LAUNCHER_ARGS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

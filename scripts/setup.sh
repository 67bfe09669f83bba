#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then
# configures and builds into ./build (BUILD_DIR). Safe to run again.
#   scripts/setup.sh          everything: the programs, the tests, the benchmarks
#                             and the tools the tests use (scripts/test.sh)
#   scripts/setup.sh --lean   only what the programs need to be built and run,
#                             and only the programs that are shipped
#                             (scripts/run.sh, scripts/package.sh)
# EXTRA_PACKAGES adds packages; CMAKE_EXTRA_ARGS adds configure arguments.
# A compiler cache (ccache) is used when it is installed; FM_CCACHE=0 leaves it
# out.
set -euo pipefail
cd "$(dirname "$0")/.."
lean=0
[ "${1:-}" = --lean ] && lean=1

# Building and running the programs (dpkg-dev gives Debian's build flags).
PACKAGES=(
  cmake ninja-build g++ pkg-config dpkg-dev
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
  libisoburn-dev libisofs-dev libburn-dev
  fonts-dejavu-core fonts-liberation qt6-translations-l10n
)
# The tests: recordings read back, printed pages, a display, the sanitized
# and fuzzing builds, formatting, the checks of the installation, and a serial
# device server in front of the simulator (ser2net).
TEST_PACKAGES=(
  xorriso xvfb xauth poppler-utils
  clang libclang-rt-14-dev clang-format
  file desktop-file-utils appstream lintian man-db groff-base systemd
  ser2net
)
[ $lean -eq 1 ] || PACKAGES+=("${TEST_PACKAGES[@]}")
# Scripts that need more (a window manager for screenshots) name it here.
read -r -a extra <<<"${EXTRA_PACKAGES:-}"
PACKAGES+=("${extra[@]}")

. scripts/packages.sh
install_missing_packages "${PACKAGES[@]}"

BUILD_DIR=${BUILD_DIR:-build}
. scripts/ccache.sh
if [ $lean -eq 1 ]; then
  # A new build folder is made without the tests (which would ask for the
  # test tools at configure time); one the tests were built in keeps them.
  tests=()
  [ -f "$BUILD_DIR/CMakeCache.txt" ] || tests=(-DFM_TESTS=OFF)
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "${tests[@]}" \
    "${FM_LAUNCHER_ARGS[@]}" ${CMAKE_EXTRA_ARGS:-} >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target fmshipped
else
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DFM_TESTS=ON \
    "${FM_LAUNCHER_ARGS[@]}" ${CMAKE_EXTRA_ARGS:-} >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)"
fi

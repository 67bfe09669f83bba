#!/usr/bin/env bash
# Builds the Debian package of the programs: sets up and builds the shipped
# programs only (scripts/setup.sh --lean; the tests are not built, nor their
# tools installed), then CPack writes fmreader_<version>_<arch>.deb into
# ${BUILD_DIR:-build}/package/ and prints its path.
# Install it with: sudo apt install ./build/package/fmreader_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
# CPack reads the programs' library dependencies with file and dpkg-shlibdeps.
EXTRA_PACKAGES="file ${EXTRA_PACKAGES:-}" scripts/setup.sh --lean
BUILD_DIR=${BUILD_DIR:-build}
OUT="$BUILD_DIR/package"
rm -rf "$OUT"
mkdir -p "$OUT"
(cd "$BUILD_DIR" && cpack -G DEB -B "$PWD/package" >/dev/null)
rm -rf "$OUT/_CPack_Packages"
ls "$OUT"/*.deb

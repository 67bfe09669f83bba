#!/usr/bin/env bash
# Builds everything with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan and runs the whole test suite there. The libFuzzer targets
# are built in the same tree (FUZZ_BUILD_DIR=build-asan scripts/fuzz.sh then
# reuses it), since they need the same sanitized libraries.
# Usage: scripts/test-sanitized.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${ASAN_BUILD_DIR:-build-asan}
. scripts/ccache.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DFM_SANITIZE=ON -DFM_FUZZ=ON "${FM_LAUNCHER_ARGS[@]}" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
# Leaks count as failures too; what the system libraries keep until exit is
# listed in the suppressions file.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$BUILD"
ctest --output-on-failure -j"$(nproc)" "$@"

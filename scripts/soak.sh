#!/usr/bin/env bash
# The noisy-line soak in full: 300 Detail and Summary uploads against the
# register simulator with seeded line faults (bench/soak/soak_upload.cpp says
# which). Builds soak_upload into ./build if needed; exit status 1 on a hang,
# any wrong report, or an unclean stop. --accept-checksum-limit lets wrong
# reports caused by the checksum's own limit pass (they are still counted).
# Usage: scripts/soak.sh [RUNS] [SEED] [soak_upload options...]
#   e.g. scripts/soak.sh 300 2 --bit-errors 1e-3 --accept-checksum-limit
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-300}
SEED=${2:-1}
shift $(( $# > 2 ? 2 : $# ))
BUILD=${BUILD_DIR:-build}
[ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target soak_upload -j"$(nproc)" >/dev/null
exec "$BUILD/bin/soak_upload" --runs "$RUNS" --seed "$SEED" "$@"

#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds, and runs the program's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
echo "Nothing to run yet beyond the build."

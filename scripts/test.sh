#!/usr/bin/env bash
# Sets up a fresh machine if needed with everything the tests use, builds
# everything (scripts/setup.sh), and runs the whole test suite
# headless; then the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan), and a short run of every fuzz
# target (20 s each). First of all, scripts/check-tree.sh checks formatting
# and that no folder includes one from a layer above it. The last line is "N passed, N failed" over all three.
# FM_TEST_QUICK=1 runs the plain suite only. Extra arguments go to the plain
# ctest run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen

passed=0
failed=0
status=0
# What failed, said again just above the summary so the tail of a long log
# names it.
failures=()

# Runs a command whose output ends in ctest's summary, and counts its tests.
# The first argument names the run in the recap of failures.
count_ctest() {
  local run=$1
  shift
  local log
  log=$(mktemp)
  set +e
  "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  set -e
  [ "$rc" -eq 0 ] || status=1
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -z "$line" ]; then
    failed=$((failed + 1)) # the build or ctest itself failed
    status=1
    failures+=("$run: the build or ctest did not finish")
  else
    local name
    while IFS= read -r name; do
      failures+=("$run: $name")
    done < <(sed -n '/^The following tests FAILED:/,/^Errors while running/{s/^[[:space:]]*[0-9]* - //p}' "$log")
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  rm -f "$log"
}

# The tree's shape: formatting and layers.
if scripts/check-tree.sh; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  status=1
  failures+=("scripts/check-tree.sh")
fi

count_ctest suite bash -c 'cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j"$(nproc)" "$@"' _ "$@"

if [ "${FM_TEST_QUICK:-0}" != 1 ]; then
  echo "== the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
  count_ctest sanitized scripts/test-sanitized.sh
  echo "== fuzz targets, 20 s each"
  log=$(mktemp)
  set +e
  FUZZ_BUILD_DIR=build-asan scripts/fuzz.sh 20 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  set -e
  line=$(grep -E '^fuzz: [0-9]+ targets, [0-9]+ crashed' "$log" | tail -n 1 || true)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    status=1
    failures+=("fuzz: the run did not finish")
  else
    while IFS= read -r name; do
      failures+=("fuzz: $name crashed")
    done < <(awk '$NF == "CRASH" { print $1 }' "$log")
    n=$(sed -E 's/^fuzz: ([0-9]+) targets.*/\1/' <<<"$line")
    c=$(sed -E 's/.* ([0-9]+) crashed/\1/' <<<"$line")
    passed=$((passed + n - c))
    failed=$((failed + c))
  fi
  rm -f "$log"
fi

for f in "${failures[@]}"; do
  echo "FAILED $f"
done
echo "$passed passed, $failed failed"
exit $status

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan into build-fuzz and
# runs each for SECONDS seconds (default 20) from its seed corpus
# (tests/fuzz/seeds/<target>) and the corpus grown by earlier runs
# (build-fuzz/corpus/<target>). Ends with one line per target (executions,
# corpus size, crashes) and a last line "fuzz: N targets, N crashed".
# A crash leaves its input as build-fuzz/<target>-crash-*; replay it with
#   build-fuzz/fuzz/<target> build-fuzz/<target>-crash-...
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-20}
shift || true
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
. scripts/ccache.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DFM_FUZZ=ON -DFM_SANITIZE=ON "${FM_LAUNCHER_ARGS[@]}" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(sed -n 's/^fm_add_fuzzer(\([a-z_]*\).*/\1/p' tests/fuzz/CMakeLists.txt)
fi
cmake --build "$BUILD" --target "${targets[@]}" -j"$(nproc)"

# The targets write and rename small files at every input; on a RAM disc that
# costs nothing.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false'

status=0
crashed=0
summary=()
for t in "${targets[@]}"; do
  corpus="$BUILD/corpus/$t"
  mkdir -p "$corpus"
  seeds="tests/fuzz/seeds/$t"
  [ -d "$seeds" ] || seeds=""
  echo "== $t: ${SECONDS_EACH}s"
  result=ok
  if ! "$BUILD/fuzz/$t" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
        -artifact_prefix="$BUILD/$t-" "$corpus" $seeds 2>"$BUILD/$t.log"; then
    status=1
    crashed=$((crashed + 1))
    result=CRASH
    tail -n 40 "$BUILD/$t.log"
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$BUILD/$t.log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$BUILD/$t.log" | tail -n 1)
  units=$(find "$corpus" -type f | wc -l)
  summary+=("$(printf '%-16s %10s execs %6s/s  corpus %5s  %s' "$t" "${execs:-?}" "${rate:-?}" "$units" "$result")")
done
printf '%s\n' "${summary[@]}"
echo "fuzz: ${#targets[@]} targets, $crashed crashed"
exit $status

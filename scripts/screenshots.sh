#!/usr/bin/env bash
# Pictures of every window, in English and with examples/lang.lng, into docs/:
# a private X server (Xvfb) with a window manager (openbox), the simulator for
# two reports, and fmscreens showing each window in turn.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
export BUILD_DIR
EXTRA_PACKAGES="openbox x11-utils" scripts/setup.sh
BIN="$PWD/$BUILD_DIR/bin"
# SCREEN_OUT: another folder for the pictures; SCREEN_SIZE: the screen
# (QT_SCALE_FACTOR=2 with SCREEN_SIZE=2048x1536 for a high-density one).
OUT=${SCREEN_OUT:-$PWD/docs}
WORK=$(mktemp -d)
DISPLAY_NO=${SCREEN_DISPLAY:-:97}
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

. scripts/xdisplay.sh
start_display "$DISPLAY_NO" "${SCREEN_SIZE:-1024x768}"
"$BIN/ecrsim" --link "$WORK/ecr.tty" >/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -e "$WORK/ecr.tty" ] && break; sleep 0.1; done

for lang in en el; do
  dir="$WORK/$lang"
  mkdir -p "$dir"
  # The program folder is the folder of the program file.
  cp "$BIN/fmreport" "$BIN/fmscreens" "$dir/"
  printf '[Comm]\r\nPort=1\r\nBaudRate=4\r\n[Ports]\r\nCOM1=%s\r\n' "$WORK/ecr.tty" > "$dir/SYSTEM.CFG"
  "$dir/fmreport" --port "$WORK/ecr.tty" --baud 4 summary --name Month --z 1 31 >/dev/null
  "$dir/fmreport" --port "$WORK/ecr.tty" --baud 4 detail --name Demo --z 1 31 >/dev/null
  suffix=""
  if [ "$lang" = el ]; then
    cp examples/lang.lng "$dir/lang.lng"
    suffix="-greek"
  fi
  DISPLAY="$DISPLAY_NO" "$dir/fmscreens" "$OUT" "$suffix"
done

#!/usr/bin/env bash
# Sets up a fresh machine if needed with only what the programs need, builds
# only the shipped programs (scripts/setup.sh --lean), and runs the program
# against the register simulator:
#   - with a display: ecrsim in the background and the desktop program
#     fmreader, whose SYSTEM.CFG points the COM1 entry at the simulator;
#   - without one: ecrsim and a Detail report read with the command line
#     fmreport, saved and listed in the same program folder, then shown.
# Arguments after the script's name go to ecrsim (for example --silent).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --lean

BUILD_DIR=${BUILD_DIR:-build}
BIN="$PWD/$BUILD_DIR/bin"
# A fixed name for the simulator's pseudo-terminal, so SYSTEM.CFG keeps working.
SIM_LINK="$PWD/$BUILD_DIR/ecrsim.tty"

"$BIN/ecrsim" --link "$SIM_LINK" "$@" >/dev/null &
SIM_PID=$!
trap 'kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
for _ in $(seq 50); do
  [ -e "$SIM_LINK" ] && break
  kill -0 "$SIM_PID" 2>/dev/null || { echo "ecrsim did not start" >&2; exit 1; }
  sleep 0.1
done

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # The same job from the command line: a Detail report of Z 1 to 31, saved
  # and listed in the build's program folder, then shown.
  echo "No display: reading a Detail report from the command line instead."
  status=0
  "$BIN/fmreport" --port "$SIM_LINK" --baud 4 detail --name Demo --z 1 31 --replace || status=$?
  [ "$status" -eq 0 ] || exit "$status"
  REPORT="$BIN/Report/Demo_1_31.txt"
  echo "--- $REPORT"
  # Report files are windows-1253 text with CR LF line ends.
  if command -v iconv >/dev/null; then
    iconv -f WINDOWS-1253 -t UTF-8 "$REPORT" | tr -d '\r'
  else
    tr -d '\r' < "$REPORT"
  fi
  exit 0
fi

# The build's program folder is the program's folder (AppDir): SYSTEM.CFG,
# the language files, DEBUG.LOG, data/ and Report/ live there. A first run
# makes a SYSTEM.CFG with COM1 on the simulator; an existing file is only
# given the COM1 entry when it has no [Ports] section yet.
CFG="$BIN/SYSTEM.CFG"
if [ ! -e "$CFG" ]; then
  printf '[Comm]\r\nPort=1\r\nBaudRate=4\r\n[Ports]\r\nCOM1=%s\r\n' "$SIM_LINK" > "$CFG"
elif ! grep -qi '^\[ports\]' "$CFG"; then
  [ -n "$(tail -c1 "$CFG")" ] && printf '\r\n' >> "$CFG"
  printf '[Ports]\r\nCOM1=%s\r\n' "$SIM_LINK" >> "$CFG"
fi
echo "SYSTEM.CFG: $CFG (COM1 -> $SIM_LINK)"
"$BIN/fmreader"

#!/usr/bin/env bash
# The real fmreader driven by keys (and a click where a window has no key for
# it) on a private X server with a window manager: a picture of every window
# it reaches, in English and with examples/lang.lng, at scale 1 and at
# QT_SCALE_FACTOR=2, and what a screen reader finds in each (AT-SPI): the
# pictures and scripts/atspi-dump.py's listings go to OUT (default
# build/walkthrough). Ends with the controls found without a name, if any.
#   scripts/walkthrough.sh [OUT]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ -z "${FM_WALK_INNER:-}" ]; then
  EXTRA_PACKAGES="openbox x11-utils xdotool imagemagick at-spi2-core python3-pyatspi dbus" \
    scripts/setup.sh --lean >/dev/null
  # One session bus for the program and the accessibility bus it reaches.
  exec env FM_WALK_INNER=1 dbus-run-session -- "$0" "$@"
fi
BIN="$PWD/$BUILD_DIR/bin"
OUT=$(realpath -m "${1:-$BUILD_DIR/walkthrough}")
mkdir -p "$OUT"
WORK=$(mktemp -d)
DISPLAY_NO=${SCREEN_DISPLAY:-:96}
export DISPLAY=$DISPLAY_NO
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

. scripts/xdisplay.sh
start_display "$DISPLAY_NO" 1280x1024
# The accessibility bus, up before the program asks the session bus for it.
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
# A quick register for the reports made beforehand, a slow one (a page every
# few tenths of a second) so the upload can be seen in progress.
"$BIN/ecrsim" --link "$WORK/quick.tty" >/dev/null &
pids+=($!)
"$BIN/ecrsim" --link "$WORK/slow.tty" --think 150 --pages 40 >/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -e "$WORK/quick.tty" ] && [ -e "$WORK/slow.tty" ] && break; sleep 0.1; done

nameless=()
active() { xdotool getactivewindow 2>/dev/null || true; }
# Waits until the active window is another than $1, and names it.
next_window() {
  local before=$1 w=""
  for _ in $(seq 100); do
    w=$(active)
    [ -n "$w" ] && [ "$w" != "$before" ] && break
    sleep 0.1
  done
  echo "$w"
}
# A button of the report window's row: its Alt key in English, a click on
# it (x in logical pixels, the row 25 above the window's bottom) otherwise.
press() { # what key x
  if [ "$lang" = en ]; then
    xdotool key --clearmodifiers "alt+$2"
  else
    local h
    h=$(xdotool getwindowgeometry "$main" | awk '/Geometry/ {split($2, a, "x"); print a[2]}')
    xdotool mousemove --window "$main" $(($3 * scale)) $((h - 25 * scale)) click 1
  fi
}
shot() { # window name
  sleep 0.6
  # A window gone by now would leave import waiting for ever.
  timeout 20 import -frame -window "$1" "$OUT/$tag-$2.png" 2>/dev/null || echo "no picture of $2" >&2
  local list="$OUT/$tag-$2.atspi.txt"
  # Debian's own Python: python3-pyatspi is installed for it.
  if ! /usr/bin/python3 scripts/atspi-dump.py fmreader >"$list" 2>&1; then
    while IFS= read -r l; do nameless+=("$tag-$2: ${l#NAMELESS }"); done < <(grep '^NAMELESS' "$list" || true)
  fi
}

for run in en:1 el:1 en:2 el:2; do
  lang=${run%%:*}
  scale=${run##*:}
  tag="$lang-x$scale"
  dir="$WORK/$tag"
  mkdir -p "$dir"
  cp "$BIN/fmreader" "$BIN/fmreport" "$dir/"
  printf '[Comm]\r\nPort=1\r\nBaudRate=1\r\n[Ports]\r\nCOM1=%s\r\n' "$WORK/slow.tty" >"$dir/SYSTEM.CFG"
  "$dir/fmreport" --port "$WORK/quick.tty" --baud 1 summary --name Month --z 1 31 >/dev/null
  "$dir/fmreport" --port "$WORK/quick.tty" --baud 1 detail --name Demo --z 1 5 >/dev/null
  # English by the Alt keys of Detail and Burn. The Greek ones (Alt+Λ, Alt+Γ)
  # need a Greek keyboard layout, which this X server lacks: clicks there.
  [ "$lang" = el ] && cp examples/lang.lng "$dir/lang.lng"

  QT_SCALE_FACTOR=$scale QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$dir/fmreader" >"$OUT/$tag.log" 2>&1 &
  app=$!
  pids+=($app)
  main=$(xdotool search --sync --onlyvisible --pid "$app" | head -1)
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  shot "$main" main

  # Detail: its Alt key, a name, Tab past the range kind to FROM and TO, Enter.
  press detail d 141
  range=$(next_window "$main")
  shot "$range" range
  xdotool type --delay 30 walk
  xdotool key Tab Tab ctrl+a 1 Tab ctrl+a 3 0 Return
  progress=$(next_window "$range")
  sleep 1.5
  shot "$progress" progress-upload
  for _ in $(seq 200); do [ "$(active)" = "$main" ] && break; sleep 0.2; done
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  shot "$main" main-report

  # Burn with the list's selection: its Alt key; Escape closes it.
  press burn b 590
  burn=$(next_window "$main")
  shot "$burn" burn
  xdotool key Escape
  sleep 0.5

  # Delete asks first: Delete on the list's first entry (clicked).
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool mousemove --window "$main" $((100 * scale)) $((78 * scale)) click 1
  sleep 0.3
  xdotool key Delete
  box=$(next_window "$main")
  shot "$box" box-delete
  xdotool key Escape
  sleep 0.5

  # About: the menu bar by Alt, Left to the last menu, Enter, Enter.
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool key alt
  sleep 0.3
  xdotool key Left Return
  sleep 0.3
  xdotool key Return
  about=$(next_window "$main")
  shot "$about" about
  xdotool key Escape
  sleep 0.5

  # Settings: the first tool button (Tab reaches it; a click here is quicker).
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool mousemove --window "$main" $((13 * scale)) $((34 * scale)) click 1
  settings=$(next_window "$main")
  shot "$settings" settings
  xdotool key Escape
  sleep 0.5

  # Test: the second tool button.
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool mousemove --window "$main" $((38 * scale)) $((34 * scale)) click 1
  test=$(next_window "$main")
  sleep 1
  if xdotool getwindowname "$test" >/dev/null 2>&1; then shot "$test" test; fi
  # The test's window may close on its own at any moment.
  for _ in $(seq 30); do [ "$(active)" = "$main" ] && break; xdotool key Return || true; sleep 0.3; done

  # Find the register: the menu bar by Alt, Right to Communication, its
  # second item. The search's progress comes first, then the results.
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool key alt
  sleep 0.3
  xdotool key Right Return
  sleep 0.3
  xdotool key Down Return
  # The window made at start-up is known by its title before it is shown:
  # waited for as the active one.
  results=""
  for _ in $(seq 300); do
    w=$(active)
    if [ -n "$w" ] && xdotool getwindowname "$w" 2>/dev/null | grep -qxE 'Find the register|Εύρεση ταμειακής'; then
      results=$w
      break
    fi
    sleep 0.2
  done
  if [ -n "$results" ]; then shot "$results" find-results; else echo "no search results window" >&2; fi
  xdotool key Escape
  sleep 0.5

  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
done

echo "pictures and listings in $OUT"
if [ ${#nameless[@]} -gt 0 ]; then
  printf 'nameless: %s\n' "${nameless[@]}"
  exit 1
fi
echo "no nameless control"

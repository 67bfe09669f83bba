# Sourced by the scripts that show windows (screenshots.sh, walkthrough.sh).
# start_display DISPLAY WIDTHxHEIGHT: a private X server (Xvfb) with a window
# manager (openbox) on it; their process ids join the caller's pids array.
# Returns once the window manager is up, as pictures include the frame.
start_display() {
  local display=$1 size=$2
  # A server of an earlier run may still be going away.
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] || break; sleep 0.1; done
  Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do DISPLAY="$display" xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY="$display" openbox >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
}

#!/usr/bin/env bash
# An installed copy at work: installs the build into a temporary prefix, makes
# it read-only, and as a user who cannot write there (nobody, when run as root,
# since root writes anywhere) reads a connection test and a Detail report with
# the installed fmreport against the installed ecrsim, from inside that
# read-only prefix. Commands that only look must make no folder. The files
# must land in the per-user XDG folders, made as they are first written (settings
# in ~/.config, list and reports in ~/.local/share, the link trace in
# ~/.local/state), a SYSTEM.CFG an older version left in the data folder must
# move to the config folder once and be used, and the installed fmreader,
# offscreen, must list the report.
# Usage: installed.sh BUILD_DIR
set -euo pipefail

if [ "${1:-}" = --as-user ]; then
  prefix=$2
  cd "$prefix" # a folder this user cannot write
  fail() { echo "FAIL: $*" >&2; exit 1; }
  ! touch "$prefix/bin/probe" 2>/dev/null || fail "the prefix is writable"
  ! touch "$prefix/probe" 2>/dev/null || fail "the working folder is writable"

  "$prefix/bin/fmreport" --version | grep -qx "fmreport [0-9.]*" || fail "fmreport --version"
  "$prefix/bin/ecrsim" --version | grep -qx "ecrsim [0-9.]*" || fail "ecrsim --version"
  # What only looks makes no folder: the ports list (bash completion of
  # --port runs it) and the help.
  "$prefix/bin/fmreport" ports >/dev/null 2>&1 || fail "fmreport ports"
  "$prefix/bin/fmreport" --help >/dev/null || fail "fmreport --help"
  "$prefix/bin/fmreport" detail --help >/dev/null || fail "fmreport detail --help"
  made=$(cd "$HOME" && find . -mindepth 1)
  [ -z "$made" ] || fail "commands that only look made: $made"

  sim_out=$(mktemp)
  "$prefix/bin/ecrsim" >"$sim_out" 2>/dev/null &
  sim=$!
  trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -f "$sim_out"' EXIT
  for _ in $(seq 100); do
    [ -s "$sim_out" ] && break
    sleep 0.1
  done
  dev=$(head -n 1 "$sim_out")
  [ -n "$dev" ] || fail "ecrsim printed no device"

  config="$HOME/.config/fmreader"
  data="$HOME/.local/share/fmreader"
  state="$HOME/.local/state/fmreader"
  # An older version's settings in the data folder: COM1 is the simulator.
  mkdir -p "$data"
  printf '[Comm]\r\nPort=1\r\nBaudRate=0\r\n[Ports]\r\nCOM1=%s\r\n' "$dev" >"$data/SYSTEM.CFG"
  "$prefix/bin/fmreport" test 2>"$HOME/test.err" || { cat "$HOME/test.err" >&2; fail "fmreport test on the moved settings' COM1"; }
  grep -q "^fmreport: Moved SYSTEM.CFG from $data/ to $config/" "$HOME/test.err" ||
    fail "no note of the moved settings: $(cat "$HOME/test.err")"
  [ -f "$config/SYSTEM.CFG" ] && [ ! -e "$data/SYSTEM.CFG" ] || fail "SYSTEM.CFG not moved to $config"
  "$prefix/bin/fmreport" --port "$dev" --baud 0 detail --name=Installed --z 1 3 2>"$HOME/detail.err" ||
    fail "fmreport detail"
  ! grep -q Moved "$HOME/detail.err" || fail "the settings were moved twice"

  [ -f "$data/Report/Installed_1_3.txt" ] || fail "no report in $data/Report"
  grep -q Installed_1_3.txt "$data/data/fmList.txt" || fail "report not in the list file"
  [ -f "$state/DEBUG.LOG" ] || fail "no DEBUG.LOG in $state"
  [ ! -e "$data/DEBUG.LOG" ] && [ ! -e "$config/DEBUG.LOG" ] || fail "DEBUG.LOG outside $state"
  [ -z "$(ls -A "$config" | grep -v '^SYSTEM.CFG$')" ] || fail "more than the settings in $config"

  list=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/fmreader" --list 2>/dev/null) ||
    fail "fmreader --list"
  echo "fmreader lists: $list"
  grep -q "^Installed_1_3.txt" <<<"$list" || fail "the window does not list the report"
  echo "installed copy: settings moved to $config, report and list in $data, trace in $state"
  exit 0
fi

build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
chmod -R a-w "$tmp/prefix"
mkdir "$tmp/home"
script=$(readlink -f "$0")
cp "$script" "$tmp/installed.sh"
chmod 755 "$tmp/installed.sh"
run=(env -i "HOME=$tmp/home" "PATH=/usr/bin:/bin" bash "$tmp/installed.sh" --as-user "$tmp/prefix")
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$tmp/home"
  # Serial lock files left by root's killed test programs: the ordinary user
  # may not remove them from the sticky lock folder, so a pseudo-terminal
  # number used again would look busy. Only locks of dead programs go.
  for lock in /run/lock/LCK..* /var/lock/LCK..*; do
    [ -f "$lock" ] || continue
    # Another test's program may remove its lock meanwhile.
    pid=$(head -n 1 "$lock" 2>/dev/null | tr -dc 0-9) || continue
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      rm -f "$lock"
    fi
  done
  setpriv --reuid=nobody --regid=nogroup --clear-groups "${run[@]}"
else
  "${run[@]}"
fi

#!/usr/bin/env bash
# Runs the Windows build (scripts/windows/build.sh) under Wine against ecrsim on
# the Linux side of a COM port: a pseudo-terminal that the Wine prefix maps to
# COMn. No shim: the programs' own serial code (link/WinSerialPort) runs on
# Wine's serial emulation. The last line is "windows: N passed, N failed".
# Needs the Linux build too (ecrsim, and fmreport for the reference reports):
# BUILD_DIR (default build), made by scripts/setup.sh when missing.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=${FM_WIN_OUT:-build-windows}
linux=${BUILD_DIR:-build}
deploy=$root/$out/deploy

PACKAGES=(wine wine64 xvfb xauth openbox xdotool imagemagick)
. scripts/packages.sh
install_missing_packages "${PACKAGES[@]}"
if [ ! -x "$linux/bin/ecrsim" ] || [ ! -x "$linux/bin/fmreport" ]; then
  BUILD_DIR=$linux scripts/setup.sh >/dev/null
fi
[ -x "$deploy/fmreport.exe" ] || { echo "windows: no $deploy (run scripts/windows/build.sh)" >&2; exit 1; }

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1${2:+: $2}"; }
check() { # check NAME COMMAND...: passes when the command succeeds
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

work=$(mktemp -d)
sims=()
cleanup() {
  for p in "${sims[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh prefix each run: the install test starts from nothing. No Mono or
# Gecko prompts; Wine's own messages off.
export WINEPREFIX=$root/$out/wine-prefix
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
rm -rf "$WINEPREFIX"
wine cmd /c exit >/dev/null 2>&1
dosdev=$WINEPREFIX/dosdevices
# The Windows path of a Linux one (Wine's Z: is /).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# ecrsim on COMn: sim N [OPTIONS]; its pid in sims, its device in $work/simN.
sim() {
  local n=$1
  shift
  "$root/$linux/bin/ecrsim" --link "$dosdev/com$n" "$@" >"$work/sim$n.log" 2>&1 &
  sims+=($!)
  for _ in $(seq 50); do [ -e "$dosdev/com$n" ] && return 0; sleep 0.1; done
  return 1
}
# Heap checking: the programs and the Qt tests run with Wine's heap checks on
# (freed blocks filled, block ends and the heap validated), as the Linux suite
# runs under AddressSanitizer. Wine's own lines go to $winelog, each with the
# run it came from, and leave the program's stderr as the program wrote it;
# the stage fails on a crash or a heap error among them (see the end).
heapdebug=-all,err+heap,warn+heap
winelog=$work/wine.log
wineruns=$work/wine-runs.txt
: >"$winelog"
: >"$wineruns"
wine_line='^[0-9a-f]{4}:(err|warn|fixme|trace):'
# keep_wine_lines FILE RUN: moves Wine's lines out of FILE into $winelog
# (lines that report a crash stay in FILE too).
keep_wine_lines() {
  local file=$1 run=$2
  echo "$run" >>"$wineruns"
  grep -aE "$wine_line|Unhandled" "$file" | awk -v run="$run" '{ print run ": " $0 }' >>"$winelog"
  grep -avE "$wine_line" "$file" >"$file.rest"
  mv "$file.rest" "$file"
}
# win PROGRAM ARGS...: a Windows program under heap checking; its stdout and
# stderr as it wrote them.
win() {
  local err rc
  err=$(mktemp "$work/stderr.XXXXXX")
  WINEDEBUG=$heapdebug wine "$@" 2>"$err"
  rc=$?
  keep_wine_lines "$err" "$(basename "$1") ${2:-} ${3:-} ${4:-} ${5:-}"
  cat "$err" >&2
  rm -f "$err"
  return $rc
}
fmreport_win() { win "$deploy/fmreport.exe" "$@"; }

echo "== the program folder"
check deploy_complete scripts/windows/check-deploy.sh "$deploy"
# The check itself: a folder without one of the DLLs must fail it.
cp -r "$deploy" "$work/broken"
rm "$work/broken/Qt6Core.dll"
if scripts/windows/check-deploy.sh "$work/broken" 2>"$work/broken.err"; then
  fail deploy_check_catches_missing_dll
elif grep -q "needs Qt6Core.dll" "$work/broken.err"; then
  pass deploy_check_catches_missing_dll
else
  fail deploy_check_catches_missing_dll "$(cat "$work/broken.err")"
fi

echo "== fmreport.exe against ecrsim through a COM port"
sim 5
mkdir -p "$work/win" "$work/lin"
out_test=$(fmreport_win --dir "$(winpath "$work/win")" --port COM5 test 2>&1)
rc=$?
if [ $rc = 0 ] && [ "$(tr -d '\r' <<<"$out_test")" = $'Connect...\nDisconnect...' ]; then
  pass fmreport_test_com5
else
  fail fmreport_test_com5 "exit $rc: $out_test"
fi

# Detail and Summary: the report file and the list entry as the Linux program
# writes them for the same register (both in the same locale, en_US). The
# entry's time is the time of saving and its path the folder's own.
compare_report() { # compare_report KIND NAME
  local kind=$1 name=$2
  sim 6
  local simpid=${sims[-1]}
  LC_ALL=en_US.UTF-8 fmreport_win --dir "$(winpath "$work/win")" --port COM6 "$kind" --name "$name" --z 1 31 \
    >"$work/$name.win.out" 2>&1
  local rcw=$?
  kill "$simpid"
  wait "$simpid" 2>/dev/null
  "$root/$linux/bin/ecrsim" --link "$work/lin.tty" >"$work/simlin.log" 2>&1 &
  simpid=$!
  for _ in $(seq 50); do [ -e "$work/lin.tty" ] && break; sleep 0.1; done
  LC_ALL=en_US.UTF-8 "$root/$linux/bin/fmreport" --dir "$work/lin" --port "$work/lin.tty" "$kind" \
    --name "$name" --z 1 31 >"$work/$name.lin.out" 2>&1
  local rcl=$?
  kill "$simpid"
  wait "$simpid" 2>/dev/null
  local file=${name}_1_31.txt
  if [ $rcw != 0 ] || [ $rcl != 0 ]; then
    fail "${kind}_report" "exit $rcw (Windows), $rcl (Linux): $(cat "$work/$name.win.out")"
  elif cmp "$work/win/Report/$file" "$work/lin/Report/$file"; then
    pass "${kind}_report_identical"
  else
    fail "${kind}_report_identical"
  fi
  local wline lline wdt wcap wfile wtype wstamp ldt lcap lfile ltype lstamp
  wline=$(grep -F "$file" "$work/win/data/fmList.txt")
  lline=$(grep -F "$file" "$work/lin/data/fmList.txt")
  IFS=$'\t' read -r wdt wcap wfile wtype wstamp <<<"$wline"
  IFS=$'\t' read -r ldt lcap lfile ltype lstamp <<<"$lline"
  local dt='^[0-9]{1,2}/[0-9]{1,2}/[0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2} [AP]M$'
  local stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}([+-][0-9]{2}:[0-9]{2}|Z)$'
  # Same caption and type, the report's own path, CR LF line ends, and the
  # date, time and stamp in the same forms. The two programs save a moment
  # apart, so the times themselves may differ by a second.
  if [ "$wcap" = "$lcap" ] && [ "$wtype" = "$ltype" ] && [ "${wstamp: -1}" = $'\r' ] &&
     [ "$wfile" = "$(winpath "${lfile/"$work/lin"/"$work/win"}")" ] &&
     [[ $wdt =~ $dt ]] && [[ $ldt =~ $dt ]] &&
     [[ ${wstamp%$'\r'} =~ $stamp ]] && [[ ${lstamp%$'\r'} =~ $stamp ]]; then
    pass "${kind}_list_entry"
  else
    fail "${kind}_list_entry" "Windows: $wline / Linux: $lline"
  fi
}
compare_report detail Det
compare_report summary Sum

# A register on the network: ser2net on the Linux side in front of ecrsim,
# fmreport.exe reading over RFC 2217 (Winsock under Wine). The report must be
# the one the Linux program reads from the local pseudo-terminal.
free_port() { # a TCP port nobody listens on
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    grep -qi ":$(printf '%04X' "$p") .* 0A " /proc/net/tcp /proc/net/tcp6 2>/dev/null || break
  done
  echo "$p"
}
if command -v ser2net >/dev/null || [ -x /usr/sbin/ser2net ]; then
  ser2net_bin=$(command -v ser2net || echo /usr/sbin/ser2net)
  "$root/$linux/bin/ecrsim" --link "$work/net.tty" >"$work/simnet.log" 2>&1 &
  sims+=($!)
  netsim=$!
  for _ in $(seq 50); do [ -e "$work/net.tty" ] && break; sleep 0.1; done
  netport=$(free_port)
  printf '%%YAML 1.1\n---\nconnection: &rfc\n  accepter: telnet(rfc2217),tcp,127.0.0.1,%s\n  connector: serialdev,%s,9600n81,local\n' \
    "$netport" "$(readlink -f "$work/net.tty")" >"$work/ser2net.yaml"
  "$ser2net_bin" -n -u -c "$work/ser2net.yaml" -P "$work/ser2net.pid" >"$work/ser2net.log" 2>&1 &
  sims+=($!)
  s2n=$!
  for _ in $(seq 100); do
    grep -qi ":$(printf '%04X' "$netport") .* 0A " /proc/net/tcp && break
    sleep 0.1
  done
  mkdir -p "$work/winnet" "$work/linnet"
  LC_ALL=en_US.UTF-8 fmreport_win --dir "$(winpath "$work/winnet")" --port "rfc2217://127.0.0.1:$netport" \
    --baud 4 detail --name Net --z 1 31 >"$work/net.win.out" 2>&1
  rcw=$?
  kill "$s2n" "$netsim" 2>/dev/null
  wait "$s2n" "$netsim" 2>/dev/null
  "$root/$linux/bin/ecrsim" --link "$work/lin2.tty" >"$work/simlin2.log" 2>&1 &
  simpid=$!
  for _ in $(seq 50); do [ -e "$work/lin2.tty" ] && break; sleep 0.1; done
  LC_ALL=en_US.UTF-8 "$root/$linux/bin/fmreport" --dir "$work/linnet" --port "$work/lin2.tty" --baud 4 detail \
    --name Net --z 1 31 >"$work/net.lin.out" 2>&1
  rcl=$?
  kill "$simpid"
  wait "$simpid" 2>/dev/null
  if [ $rcw != 0 ] || [ $rcl != 0 ]; then
    fail rfc2217_detail_report "exit $rcw (Windows), $rcl (Linux): $(cat "$work/net.win.out")"
  elif cmp "$work/winnet/Report/Net_1_31.txt" "$work/linnet/Report/Net_1_31.txt"; then
    pass rfc2217_detail_report_identical
  else
    fail rfc2217_detail_report_identical
  fi
  # Nobody listens any more: refused, the address and Winsock's reason named.
  msg=$(fmreport_win --dir "$(winpath "$work/winnet")" --port "rfc2217://127.0.0.1:$netport" test 2>&1)
  rc=$?
  if [ $rc = 2 ] && grep -q "127.0.0.1:$netport refused the connection" <<<"$msg"; then
    pass rfc2217_refused_message
  else
    fail rfc2217_refused_message "exit $rc: $msg"
  fi
else
  fail rfc2217_detail_report "ser2net is not installed (scripts/setup.sh installs it)"
fi

# COM10 and above open through \\.\COMn; [Ports] maps a COM name to another.
sim 12
check com12_opens fmreport_win --dir "$(winpath "$work/win")" --port COM12 test
mkdir -p "$work/mapped"
printf '[Comm]\r\nPort=3\r\nBaudRate=0\r\n[Ports]\r\nCOM3=COM12\r\n' >"$work/mapped/SYSTEM.CFG"
check ports_mapping_honoured fmreport_win --dir "$(winpath "$work/mapped")" test

# A port that is not there: exit 2 and the reason.
msg=$(fmreport_win --dir "$(winpath "$work/win")" --port COM9 test 2>&1)
rc=$?
if [ $rc = 2 ] && grep -q "COM9 does not exist" <<<"$msg" && grep -q "Device Manager" <<<"$msg"; then
  pass unopenable_port_message
else
  fail unopenable_port_message "exit $rc: $msg"
fi

# Ctrl-C: Wine turns SIGINT into the console's CTRL_C_EVENT.
sim 7 --silent
WINEDEBUG=$heapdebug wine "$deploy/fmreport.exe" --dir "$(winpath "$work/win")" --port COM7 test >"$work/ctrlc.out" 2>&1 &
wpid=$!
for _ in $(seq 100); do grep -q "Connect" "$work/ctrlc.out" && break; sleep 0.1; done
sleep 1
rm -f "$work/win/DEBUG.LOG"
kill -INT "$wpid"
wait "$wpid"
rc=$?
keep_wine_lines "$work/ctrlc.out" "fmreport.exe test (Ctrl-C)"
if [ $rc = 130 ] && grep -q "fmreport: cancelled" "$work/ctrlc.out" && [ -s "$work/win/DEBUG.LOG" ]; then
  pass ctrl_c_cancels
else
  fail ctrl_c_cancels "exit $rc: $(cat "$work/ctrlc.out")"
fi

# Ports as Wine shows them (QSerialPortInfo: the COM ports in Wine's registry).
ports=$(fmreport_win --dir "$(winpath "$work/win")" ports 2>&1)
rc=$?
if [ $rc = 0 ] && grep -qE '^COM[0-9]+' <<<"$(tr -d '\r' <<<"$ports")"; then
  pass ports_listed
else
  fail ports_listed "exit $rc: $ports"
fi
# find on the ports given: the register on COM5, none on COM7 (silent).
found=$(fmreport_win --dir "$(winpath "$work/win")" find --port COM5 --port COM7 2>&1)
rc=$?
if grep -q "COM5.*QRV" <<<"$found" && grep -q "COM7.*no answer" <<<"$found"; then
  pass find_register
else
  fail find_register "exit $rc: $found"
fi

echo "== archive to an ISO image, two sessions, read back"
iso=$(winpath "$work/fm.iso")
a1=$(fmreport_win --dir "$(winpath "$work/win")" archive --drive "stdio:$iso" \
  "$(winpath "$work/win/Report/Det_1_31.txt")" 2>&1)
r1=$?
a2=$(fmreport_win --dir "$(winpath "$work/win")" archive --drive "stdio:$iso" \
  "$(winpath "$work/win/Report/Sum_1_31.txt")" 2>&1)
r2=$?
listing=$(fmreport_win --dir "$(winpath "$work/win")" archive --list --drive "stdio:$iso" 2>&1)
if [ $r1 = 0 ] && [ $r2 = 0 ] && grep -q "2 session" <<<"$listing" && grep -q "Sum_1_31.txt" <<<"$listing"; then
  pass archive_two_sessions
else
  fail archive_two_sessions "exit $r1, $r2: $a1 / $a2 / $listing"
fi
# The image read on Linux: the second session holds both files, byte for byte.
if command -v xorriso >/dev/null; then
  mkdir -p "$work/extract"
  xorriso -indev "$work/fm.iso" -osirrox on -extract / "$work/extract" >/dev/null 2>&1
  if cmp -s "$work/extract/Det_1_31.txt" "$work/win/Report/Det_1_31.txt" &&
     cmp -s "$work/extract/Sum_1_31.txt" "$work/win/Report/Sum_1_31.txt"; then
    pass archive_image_readable_on_linux
  else
    fail archive_image_readable_on_linux "$(ls -R "$work/extract")"
  fi
fi

echo "== recording onto the simulated CD/DVD writer E: (Windows' recording service)"
# scripts/windows/simulated-writer.sh registers it; each disc is an image file
# read on Linux with xorriso afterwards. The sessions lie where a CD-R puts
# them, with gaps between them that xorriso's scan of an image file does not
# cross: it is given each session's start from the writer's table of contents.
simw() { scripts/windows/simulated-writer.sh "$WINEPREFIX" "$@" >/dev/null; }
sessions_of() { # the start blocks of the disc's complete sessions
  tr -d '\r' <"$1.toc" 2>/dev/null | sed -n 's/^session \([0-9]*\) [0-9]*$/\1/p'
}
# extract_session IMAGE START DIR: the files of the session at START, as
# xorriso reads it.
extract_session() {
  rm -rf "$3"
  mkdir -p "$3"
  xorriso -load sbsector "$2" -indev "$1" -osirrox on -extract / "$3" >/dev/null 2>&1
}
wdir=$work/writer
mkdir -p "$wdir/in"
printf '[Burner]\r\nScanDrives=1\r\nManifest=1\r\n' >"$wdir/SYSTEM.CFG"
cp "$work/win/Report/Det_1_31.txt" "$wdir/in/"
cp "$work/win/Report/Sum_1_31.txt" "$wdir/in/"
head -c 1500000 /dev/urandom >"$wdir/in/data.bin"
archive_e() { fmreport_win --dir "$(winpath "$wdir")" archive --drive E: "$@" </dev/null; }

disc=$work/disc.iso
if simw "$disc"; then pass simulated_writer_registered; else fail simulated_writer_registered; fi
drives=$(fmreport_win --dir "$(winpath "$wdir")" archive --drives 2>&1 | tr -d '\r')
if grep -qx "E: FMSIM CDDVDW SIM-1" <<<"$drives"; then
  pass writer_listed_by_letter_and_model
else
  fail writer_listed_by_letter_and_model "$drives"
fi

e1=$(archive_e "$(winpath "$wdir/in/Det_1_31.txt")" "$(winpath "$wdir/in/data.bin")" 2>&1)
r1=$?
e2=$(archive_e "$(winpath "$wdir/in/Sum_1_31.txt")" 2>&1)
r2=$?
starts=($(sessions_of "$disc"))
if [ $r1 = 0 ] && [ $r2 = 0 ] && [ ${#starts[@]} = 2 ] && grep -q "Finalizing" <<<"$e1$e2"; then
  pass writer_two_sessions
else
  fail writer_two_sessions "exit $r1, $r2, sessions ${starts[*]}: $e1 / $e2"
fi
# Every file byte-identical in its sessions, the second carrying the first's
# files over, each session's SHA256SUMS right for its files.
if [ ${#starts[@]} = 2 ]; then
  extract_session "$disc" "${starts[0]}" "$work/s1"
  extract_session "$disc" "${starts[1]}" "$work/s2"
  ok=1
  for f in Det_1_31.txt data.bin; do
    cmp -s "$work/s1/$f" "$wdir/in/$f" || ok=0
    cmp -s "$work/s2/$f" "$wdir/in/$f" || ok=0
  done
  cmp -s "$work/s2/Sum_1_31.txt" "$wdir/in/Sum_1_31.txt" || ok=0
  [ -e "$work/s1/Sum_1_31.txt" ] && ok=0
  (cd "$work/s1" && sha256sum --quiet -c SHA256SUMS) >/dev/null 2>&1 || ok=0
  (cd "$work/s2" && sha256sum --quiet -c SHA256SUMS) >/dev/null 2>&1 || ok=0
  [ "$(wc -l <"$work/s2/SHA256SUMS")" = 3 ] || ok=0
  if [ $ok = 1 ]; then
    pass writer_disc_read_on_linux
  else
    fail writer_disc_read_on_linux "$(ls -l "$work/s1" "$work/s2" 2>&1 | tr '\n' ' ')"
  fi
else
  fail writer_disc_read_on_linux "no two sessions"
fi

# A disc without room for the session: refused before anything is written.
cp "$disc" "$work/full.iso"
cp "$disc.toc" "$work/full.iso.toc"
# 100 blocks free after the next writable address (a CD-R's 6900 after the
# end of the last session).
read -r _ lstart lblocks < <(tail -n1 "$disc.toc" | tr -d '\r')
simw "$work/full.iso" --capacity $((lstart + lblocks + 6900 + 100))
before=$(sha256sum <"$work/full.iso")
said=$(archive_e "$(winpath "$wdir/in/data.bin")" 2>&1)
rc=$?
if [ $rc = 6 ] && grep -q "not enough space" <<<"$said" && [ "$(sha256sum <"$work/full.iso")" = "$before" ] &&
   cmp -s "$disc.toc" "$work/full.iso.toc"; then
  pass writer_disc_full_refused
else
  fail writer_disc_full_refused "exit $rc: $said"
fi

# A closed disc, the tray open, another program holding the writer.
cp "$disc" "$work/closed.iso"
cp "$disc.toc" "$work/closed.iso.toc"
while read -r name option want; do
  simw "$work/closed.iso" $option
  said=$(archive_e "$(winpath "$wdir/in/Sum_1_31.txt")" 2>&1)
  rc=$?
  if [ $rc = 5 ] && grep -q "$want" <<<"$said"; then pass "writer_refuses_$name"; else fail "writer_refuses_$name" "exit $rc: $said"; fi
done <<'EOF'
tray_open --tray-open tray is open
held --held-by=BurnerX in use by another program (BurnerX)
closed --closed is closed (finalized)
EOF
if [ "$(sessions_of "$work/closed.iso" | wc -l)" = 2 ]; then pass writer_refusals_leave_disc; else fail writer_refusals_leave_disc; fi

# A write error in the middle of the third session: named, and the two
# sessions before it still read on Linux.
cp "$disc" "$work/broken.iso"
cp "$disc.toc" "$work/broken.iso.toc"
simw "$work/broken.iso" --write-error-after 400
said=$(archive_e "$(winpath "$wdir/in/data.bin")" 2>&1)
rc=$?
extract_session "$work/broken.iso" "${starts[1]:-0}" "$work/b2"
if [ $rc = 6 ] && grep -q "Writing failed on the drive E: (the drive reported an error, 0xc0aa0301)" <<<"$said" &&
   cmp -s "$work/b2/Sum_1_31.txt" "$wdir/in/Sum_1_31.txt" && cmp -s "$work/b2/data.bin" "$wdir/in/data.bin"; then
  pass writer_error_mid_session
else
  fail writer_error_mid_session "exit $rc: $said"
fi

# Cancel (Ctrl-C) while the session is being written: the write stops, the
# run says so with exit 130. The writer holds the write after 256 blocks
# until it is cancelled, so the Ctrl-C cannot come after the end.
simw "$work/cancel.iso" --pause-after 256
WINEDEBUG=$heapdebug wine "$deploy/fmreport.exe" --dir "$(winpath "$wdir")" archive --drive E: \
  "$(winpath "$wdir/in/data.bin")" >"$work/cancel.out" 2>&1 &
wpid=$!
for _ in $(seq 600); do [ -s "$work/cancel.iso" ] && break; sleep 0.1; done
kill -INT "$wpid"
wait "$wpid"
rc=$?
keep_wine_lines "$work/cancel.out" "fmreport.exe archive cancelled"
if [ $rc = 130 ] && grep -q "Cancelled while writing" "$work/cancel.out" && ! grep -q '^session' "$work/cancel.iso.toc" 2>/dev/null; then
  pass writer_cancel_mid_write
else
  fail writer_cancel_mid_write "exit $rc: $(cat "$work/cancel.out")"
fi

# A report named in Greek on a Western Windows: C.UTF-8 gives Wine's ANSI code
# page 1252, which cannot hold the name, and passes the arguments in UTF-8.
# The image read on Linux holds it byte for byte under its own name.
greek="Μάρτιος_60_90.txt"
cp "$work/win/Report/Det_1_31.txt" "$work/win/Report/$greek"
g=$(LC_ALL=C.UTF-8 fmreport_win --dir "$(winpath "$work/win")" archive --drive "stdio:$(winpath "$work/greek.iso")" \
  "$(winpath "$work/win/Report/$greek")" 2>&1)
rc=$?
mkdir -p "$work/greek"
xorriso -indev "$work/greek.iso" -osirrox on -extract / "$work/greek" >/dev/null 2>&1
if [ $rc = 0 ] && grep -q "Verify $greek ... OK" <<<"$g" && cmp -s "$work/greek/$greek" "$work/win/Report/Det_1_31.txt"; then
  pass archive_greek_name_western_code_page
else
  fail archive_greek_name_western_code_page "exit $rc: $g / $(ls "$work/greek")"
fi

echo "== fmreader.exe: the list, and the window on Xvfb in English and Greek"
# A portable copy of the program folder with one Detail report in its list.
app=$work/app
cp -r "$deploy" "$app"
sim 8
fmreport_win --dir "$(winpath "$app")" --port COM8 detail --name Demo --z 1 31 >/dev/null 2>&1
lst=$(cd "$app" && QT_QPA_PLATFORM=offscreen win "$app/fmreader.exe" --list 2>&1 </dev/null | tr -d '\r')
if [ "$lst" = $'Demo_1_31.txt\tDetail' ]; then pass fmreader_list; else fail fmreader_list "$lst"; fi

shots=$root/$out/screenshots
rm -rf "$shots"
mkdir -p "$shots"
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x960x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 &
sims+=($!)
# shot NAME: starts fmreader.exe, pictures its main window, opens the listed
# report (a double-click on its row) and pictures that, then ends it.
shot() {
  local name=$1 win=""
  (cd "$app" && DISPLAY=$display WINEDEBUG=$heapdebug wine "$app/fmreader.exe" >/dev/null 2>"$work/shot-$name.err") &
  local pid=$!
  for _ in $(seq 150); do
    win=$(DISPLAY=$display xdotool search --onlyvisible --class fmreader.exe 2>/dev/null | tail -1)
    [ -n "$win" ] && break
    sleep 0.2
  done
  if [ -z "$win" ]; then
    fail "screenshot_$name" "no window"
    kill "$pid" 2>/dev/null
    return
  fi
  sleep 3
  DISPLAY=$display import -window root "$shots/main-$name.png"
  # The report list's first row, from the window's top left corner (the
  # window manager places it, so the screen position varies): FM_ROW_X/Y,
  # measured on the main window's picture.
  local X=0 Y=0
  eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$win" | grep -E '^[XY]=[0-9]+$')"
  # A click on the row, then Enter opens it. (A double-click from xdotool
  # selects the row under Wine but opens nothing, also with the window
  # active: see docs/windows.md.)
  DISPLAY=$display xdotool mousemove --sync $((X + ${FM_ROW_X:-120})) $((Y + ${FM_ROW_Y:-78})) click 1
  sleep 1
  DISPLAY=$display xdotool key Return
  sleep 3
  DISPLAY=$display import -window root "$shots/detail-$name.png"
  # Ended with the Wine session: the installer below waits for every
  # Windows process, and fmreader.exe outlived Alt+F4 and a kill of its
  # wine launcher.
  wineserver -k 2>/dev/null
  timeout 30 wineserver -w 2>/dev/null
  wait "$pid" 2>/dev/null
  keep_wine_lines "$work/shot-$name.err" "fmreader.exe (window, $name)"
  # The report must show in the right-hand pane, empty on the main picture.
  local pane="400x380+$((X + 240))+$((Y + 60))" changed
  convert "$shots/main-$name.png" -crop "$pane" "$work/pane-main.png"
  convert "$shots/detail-$name.png" -crop "$pane" "$work/pane-detail.png"
  changed=$(compare -metric AE "$work/pane-main.png" "$work/pane-detail.png" null: 2>&1)
  if [ "${changed%% *}" -gt 1000 ] 2>/dev/null; then
    pass "screenshot_$name"
  else
    fail "screenshot_$name" "the report pane did not change ($changed pixels)"
  fi
}
shot english
cp examples/lang.lng "$app/"
shot greek

# The burn window records a session onto the writer (a Qt test driving it),
# pictured while it records; then the disc read on Linux.
if [ -f "$root/$out/imapisim/tst_servicewriter.exe" ]; then
  simw "$work/window.iso" --media dvd+r --delay-ms 150
  # On the Xvfb display with Windows' platform plugin: the picture shows the
  # window as Wine draws it, with its fonts.
  (cd "$work" && DISPLAY=$display FM_SHOT="$(winpath "$shots/burn-recording.png")" \
    WINEDEBUG=$heapdebug timeout 600 wine "$root/$out/imapisim/tst_servicewriter.exe" -platform windows \
    -o "$(winpath "$work/tsw.log"),txt" >/dev/null 2>"$work/tsw.stderr")
  rc=$?
  keep_wine_lines "$work/tsw.stderr" tst_servicewriter
  ws=($(sessions_of "$work/window.iso"))
  extract_session "$work/window.iso" "${ws[0]:-0}" "$work/w1"
  if [ $rc = 0 ] && [ ${#ws[@]} = 1 ] && grep -q "recorded through the burn window" "$work/w1/Window_1.txt" 2>/dev/null &&
     (cd "$work/w1" && sha256sum --quiet -c SHA256SUMS) >/dev/null 2>&1 && [ -s "$shots/burn-recording.png" ]; then
    pass writer_burn_window
  else
    fail writer_burn_window "exit $rc, sessions ${ws[*]}: $(grep -E '^FAIL|Loc|Totals' "$work/tsw.log" 2>/dev/null | head -6 | tr -d '\r')"
  fi
else
  fail writer_burn_window "no tst_servicewriter.exe"
fi

echo "== the installer, silently: install for all users, run, uninstall"
setup=$(ls "$root/$out"/fmreader-*-setup.exe 2>/dev/null | head -1)
# The release named first in NEWS, as CMake takes it.
version=$(sed -n '1s/^fmreader \([0-9.]*\) .*/\1/p' NEWS)
inst="$WINEPREFIX/drive_c/Program Files/fmreader"
startmenu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Fiscal Memory Reader.lnk"
guidemenu="${startmenu%.lnk} User Guide.lnk"
ukey='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\fmreader'
wine "$setup" /S /AllUsers >/dev/null 2>&1
timeout 120 wineserver -w
if [ -f "$inst/fmreader.exe" ] && [ -f "$inst/fmreport.exe" ] && [ -f "$inst/Uninstall.exe" ] &&
   [ -f "$inst/platforms/qwindows.dll" ] && [ -f "$inst/examples/lang.lng" ] && [ -f "$startmenu" ] &&
   [ -f "$inst/doc/user-guide.html" ] && [ -f "$inst/doc/main-window.png" ] && [ -f "$guidemenu" ] &&
   wine reg query "$ukey" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q "$version\$"; then
  pass installer_installs
else
  fail installer_installs "$(ls -R "$inst" 2>&1 | head -20)"
fi
# The installed fmreport keeps its files in the per-user folder, not beside itself.
before=$(cd "$inst" && find . | sort)
win "$inst/fmreport.exe" --port COM5 test >"$work/installed.out" 2>&1
rc=$?
peruser=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -path '*AppData/Local/fmreader' -type d | head -1)
after=$(cd "$inst" && find . | sort)
if [ $rc = 0 ] && [ -n "$peruser" ] && [ -s "$peruser/DEBUG.LOG" ] && [ "$before" = "$after" ]; then
  pass installed_fmreport_uses_per_user_folder
else
  fail installed_fmreport_uses_per_user_folder "exit $rc, per-user folder '$peruser', $(cat "$work/installed.out")"
fi
wine "$inst/Uninstall.exe" /S >/dev/null 2>&1
timeout 120 wineserver -w
if [ ! -e "$inst" ] && [ ! -e "$startmenu" ] && [ ! -e "$guidemenu" ] &&
   ! wine reg query "$ukey" >/dev/null 2>&1; then
  pass uninstaller_removes_everything
else
  fail uninstaller_removes_everything "$(ls -R "$inst" 2>&1 | head -10)"
fi

echo "== Qt Test programs (offscreen)"
if [ -f "$root/$out/tests/tests.txt" ]; then
  while read -r t; do
    log=$work/$t.log
    # The log through -o: what a Windows console program writes to a pipe
    # did not arrive under Wine.
    (cd "$work" && QT_QPA_PLATFORM=offscreen WINEDEBUG=$heapdebug timeout 300 wine "$root/$out/tests/$t.exe" \
      -o "$(winpath "$log"),txt" >/dev/null 2>"$work/$t.stderr")
    rc=$?
    keep_wine_lines "$work/$t.stderr" "$t"
    if [ $rc = 0 ]; then
      pass "$t ($(grep -o 'Totals: .*' "$log" | tr -d '\r'))"
    else
      fail "$t" "exit $rc; $(grep -E '^FAIL!|Totals' "$log" | head -5 | tr -d '\r')"
    fi
  done <"$root/$out/tests/tests.txt"
fi

echo "== Wine's heap checking: no crash, no heap error in any run"
# err:heap is a damaged heap; the warnings that name a block report the same
# (a bad pointer freed, a block written past its end or after it was freed).
heap_errors=$(grep -aE 'Unhandled|:err:heap:|:warn:heap:.*(block|pointer|corrupt|overwrit|invalid|free)' "$winelog" | head -20)
runs=$(wc -l <"$wineruns")
if [ -z "$heap_errors" ] && [ "$runs" -gt 0 ]; then
  pass "heap_checked_runs_clean ($runs runs)"
else
  fail heap_checked_runs_clean "$runs runs; $heap_errors"
fi

echo "windows: $passed passed, $failed failed"
[ $failed = 0 ]

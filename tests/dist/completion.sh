#!/usr/bin/env bash
# The bash completion of fmreport over the built program: commands, the
# options of fmreport and of each command, values of --baud, the ports
# "fmreport ports" lists (and their stable names) for --port, files and
# folders where they belong.
# Usage: completion.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
export QT_QPA_PLATFORM=offscreen
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

# shellcheck source=/dev/null
source "$src/dist/completion/fmreport"
[[ $(complete -p fmreport) == *"-F _fmreport"* ]] || { echo "FAIL: not registered for fmreport"; exit 1; }

# What the completion offers after the words given (the last is the one
# being typed), one a line, sorted.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _fmreport
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}
check() {
  local want=$1
  shift
  local got
  got=$(offers "$@")
  if [ "$got" != "$want" ]; then
    echo "FAIL: fmreport ${*:2} -> \"$got\", expected \"$want\""
    status=1
  fi
}

PATH=$build/bin:$PATH
check "archive detail find ports summary test" fmreport ""
check "detail" fmreport de
check "--baud --dir --help --port --read-only --version" fmreport --
check "detail" fmreport --port /dev/ttyS9 --baud 4 --read-only de
check "detail" fmreport --port = /dev/ttyS9 de
check "--read-only --replace --retry-count --retry-interval" fmreport detail --re
check "--date" fmreport --dir /tmp summary --da
check "--by-id --handshake-wait --help --port --retry-count --retry-interval" fmreport find --
check "--drive --drives --help --list --no-verify" fmreport archive --
check "0 1 2 3 4" fmreport --baud ""
check "" fmreport detail --name ""

# --port: COM1 to COM4 and every device of the system's listing.
devices=$(fmreport ports | awk '/^\// { print $1 }')
check "$(printf '%s\n' COM1 COM2 COM3 COM4 $devices | sort | paste -sd ' ')" fmreport --port ""
check "$(printf '%s\n' COM1 COM2 COM3 COM4 $devices | sort | paste -sd ' ')" fmreport --port = ""

# The listing of two adapters, one with a stable name, as fmreport prints it.
mkdir "$tmp/bin"
cat >"$tmp/bin/fmreport" <<STUB
#!/bin/sh
[ "\$1" = ports ] || exec "$build/bin/fmreport" "\$@"
cat <<'LIST'
/dev/ttyUSB0
  stable name:   /dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0
  description:   FT232R USB UART
  manufacturer:  FTDI
  serial number: A1
  COM entry:     COM1
/dev/ttyUSB1
  stable name:   -
  description:   -
  manufacturer:  -
  serial number: -
  COM entry:     -
2 ports
LIST
STUB
chmod +x "$tmp/bin/fmreport"
check "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0 /dev/ttyUSB0 /dev/ttyUSB1" \
  "$tmp/bin/fmreport" find --port /dev/
check "/dev/ttyUSB0 /dev/ttyUSB1" "$tmp/bin/fmreport" --port /dev/tty

# Files and folders.
mkdir "$tmp/folder"
touch "$tmp/image.iso" "$tmp/Jan_1_31.txt"
check "$tmp/image.iso" fmreport archive --drive "$tmp/im"
check "$tmp/Jan_1_31.txt" fmreport archive "$tmp/Jan"
check "$tmp/folder" fmreport --dir "$tmp/f"

[ $status -eq 0 ] && echo "completion: commands, options, ports, files ok"
exit $status

#!/usr/bin/env bash
# Records into a fresh image file with fmreport.exe archive N times (default
# 20) under Wine's heap checking and counts the runs that crashed, reported a
# heap error or did not exit 0. A fault at the end of the writer thread showed
# in every such run before it was fixed. Needs scripts/windows/build.sh first.
#   scripts/windows/archive-repeat.sh [N]
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=${FM_WIN_OUT:-build-windows}
deploy=$root/$out/deploy
runs=${1:-20}
[ -x "$deploy/fmreport.exe" ] || { echo "archive-repeat: no $deploy (run scripts/windows/build.sh)" >&2; exit 1; }

work=$(mktemp -d)
export WINEPREFIX=$root/$out/wine-prefix-repeat WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
trap 'WINEDEBUG=-all wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
[ -d "$WINEPREFIX" ] || WINEDEBUG=-all wine cmd /c exit >/dev/null 2>&1
winpath() { printf 'Z:%s' "${1//\//\\}"; }

mkdir -p "$work/dir"
for i in $(seq 4000); do echo "line $i of the report"; done >"$work/report.txt"
crashed=0 heap=0 nonzero=0 verified=0
start=$(date +%s)
for i in $(seq "$runs"); do
  rm -f "$work/fm.iso"
  WINEDEBUG=-all,err+heap,warn+heap wine "$deploy/fmreport.exe" --dir "$(winpath "$work/dir")" archive \
    --drive "stdio:$(winpath "$work/fm.iso")" "$(winpath "$work/report.txt")" >"$work/run.log" 2>&1
  rc=$?
  c=0 h=0
  grep -aq "Unhandled" "$work/run.log" && c=1
  grep -aqE ':err:heap:|:warn:heap:.*(block|pointer|corrupt|overwrit|invalid|free)' "$work/run.log" && h=1
  grep -aq "Done: session written and verified" "$work/run.log" && verified=$((verified + 1))
  crashed=$((crashed + c))
  heap=$((heap + h))
  [ $rc = 0 ] || nonzero=$((nonzero + 1))
  echo "run $i: exit $rc, crash $c, heap error $h"
  if [ $c = 1 ] || [ $h = 1 ]; then grep -aE 'Unhandled|heap' "$work/run.log" | head -5; fi
done
echo "archive-repeat: $runs runs in $(($(date +%s) - start)) s: $crashed crashed, $heap with a heap error," \
  "$nonzero exited non-zero, $verified written and verified"
[ $crashed = 0 ] && [ $heap = 0 ] && [ $nonzero = 0 ]

#!/bin/sh
# fmreader --help and --version with no display and no platform chosen: each
# prints its text and exits 0 (the window system is never started).
set -u
program="$1"
fail=0
for arg in --version --help -h -v; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$arg" 2>&1)
    rc=$?
    case "$arg" in
    --version | -v) want="fmreader" ;;
    *) want="--list" ;;
    esac
    if [ "$rc" -ne 0 ]; then
        echo "FAIL: fmreader $arg exited $rc: $out"
        fail=1
    elif ! printf '%s' "$out" | grep -q -- "$want"; then
        echo "FAIL: fmreader $arg printed no \"$want\": $out"
        fail=1
    else
        echo "ok: fmreader $arg"
    fi
done
exit $fail

#!/bin/sh
# fmreader --help, --version and --list with no display and no platform
# chosen: each prints its text and exits 0 (the window system is never started).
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

# --list from a program folder of its own (a portable copy keeps its list
# beside it), with a list of two reports.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$program" "$folder/fmreader"
mkdir "$folder/data"
printf 'cDateTime\tCaption\tFileName\tsType\r\n\tjan_1_5.txt\t\tDetail\r\n\tfeb_6_9.txt\t\tSummary\r\n' \
    >"$folder/data/fmList.txt"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$folder/fmreader" --list 2>&1)
rc=$?
want=$(printf 'jan_1_5.txt\tDetail\nfeb_6_9.txt\tSummary')
if [ "$rc" -ne 0 ]; then
    echo "FAIL: fmreader --list exited $rc: $out"
    fail=1
elif [ "$out" != "$want" ]; then
    echo "FAIL: fmreader --list printed: $out"
    fail=1
else
    echo "ok: fmreader --list"
fi
exit $fail

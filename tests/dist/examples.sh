#!/usr/bin/env bash
# The scheduled-read examples: the systemd user service and timer pass
# systemd-analyze verify, and the service's command and the README's cron
# line, run the way systemd and cron run them (their "%%", "$$" and "\%"
# undone), ask fmreport for the same report: today's Detail report by date.
# Usage: examples.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

cp "$src"/dist/examples/fmreader-read.service "$src"/dist/examples/fmreader-read.timer "$tmp/"
systemd-analyze verify --man=no "$tmp/fmreader-read.service" "$tmp/fmreader-read.timer" ||
  fail "systemd-analyze verify"
grep -qx 'WantedBy=timers.target' "$tmp/fmreader-read.timer" || fail "the timer is not wanted by timers.target"

# A stand-in fmreport that records its arguments.
mkdir "$tmp/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/args"\n' "$tmp" >"$tmp/bin/fmreport"
chmod +x "$tmp/bin/fmreport"
today=$(date +%d%m%y)
want="detail --name day-$today --date $today $today"

# systemd: "%%" is "%", "$$" is "$"; the command runs without a shell of its own.
exec_start=$(sed -n 's/^ExecStart=//p' "$tmp/fmreader-read.service")
[ -n "$exec_start" ] || fail "no ExecStart"
command=$(sed 's/%%/%/g; s/\$\$/$/g' <<<"$exec_start")
[ "${command%% *}" = /bin/sh ] || fail "ExecStart is not /bin/sh -c '...': $exec_start"
script=$(sed -E "s/^\/bin\/sh -c '(.*)'$/\1/" <<<"$command")
: >"$tmp/args"
PATH=$tmp/bin:/usr/bin:/bin sh -c "$script" || fail "the service's command failed"
[ "$(cat "$tmp/args")" = "$want" ] || fail "the service asks for: $(cat "$tmp/args"); want: $want"

# cron: the README's line, "\%" is "%", run by sh.
cron=$(grep -E '^30 23 \* \* \* ' "$src/README.md" | head -n 1)
[ -n "$cron" ] || fail "no cron line in the README"
line=$(sed -E 's/^([^ ]+ ){5}//; s/\\%/%/g' <<<"$cron")
: >"$tmp/args"
PATH=$tmp/bin:/usr/bin:/bin sh -c "$line" || fail "the cron line failed"
[ "$(cat "$tmp/args")" = "$want" ] || fail "the cron line asks for: $(cat "$tmp/args"); want: $want"

# The steps that install the timer, as each document gives them, run for a
# new user (no ~/.config/systemd/user/ yet), the examples folder being the
# checkout's: both units land in place.
for doc in README.md docs/user-guide.md dist/man/fmreport.1.in dist/examples/fmreader-read.service; do
  steps=$(sed 's/\\-/-/g; s/^#  *//' "$src/$doc" |
    grep -E '^(mkdir -p ~/\.config/systemd/user/?|cp /usr/share/doc/fmreader/examples/fmreader-read\.\* ~/\.config/systemd/user/?)$' |
    sed "s|/usr/share/doc/fmreader/examples|$src/dist/examples|" || true)
  grep -q '^cp ' <<<"$steps" || { fail "$doc: no step copying the units"; continue; }
  home=$(mktemp -d -p "$tmp")
  HOME=$home sh -e -c "$steps" 2>/dev/null || fail "$doc: its steps fail for a new user"
  for unit in fmreader-read.service fmreader-read.timer; do
    [ -f "$home/.config/systemd/user/$unit" ] || fail "$doc: $unit is not in ~/.config/systemd/user/"
  done
done

[ $status -eq 0 ] && echo "examples: units verified; service and cron line ask for: $want"
exit $status

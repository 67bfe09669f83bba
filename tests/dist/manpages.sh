#!/usr/bin/env bash
# The manual pages as a user reads them: man renders each without a warning,
# lexgrog finds its NAME line, each has the sections a user looks for, and
# each says what the program's --help offers: every option of every program
# and fmreport command is described in its place, no option is described
# that the program lacks, and every SYSTEM.CFG section and key the sources
# read is under CONFIGURATION.
# Usage: manpages.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
bin=$build/bin
man=$build/dist/man
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 MANWIDTH=80
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# The page's source without comments, "\-" as "-": what the reader sees.
page_text() { grep -v '^\.\\"' "$1" | sed 's/\\-/-/g'; }

# The long options a --help text lists (first column, or "also --x" in the
# text of a one-letter option), one a line.
help_options() {
  { grep -oE '^ +(-[a-zA-Z], )?--[a-z][a-z-]*|\(also --[a-z][a-z-]*\)' || true; } |
    { grep -oE -- '--[a-z][a-z-]*' || true; } | sort -u
}

# The options a part of a page describes in .TP tags (.B/.BI/.BR lines
# right after .TP), one a line.
tagged_options() {
  awk '/^\.TP/ { tag = 1; next } tag { print; tag = 0 }' |
    { grep -oE -- '--[a-z][a-z-]*' || true; } | sort -u
}

# Part of a page: from the line matching $2 to the next one matching $3
# after some text (headings that follow each other share their text).
section() {
  # Reads to the end: a reader that stops early would break the pipe.
  awk -v a="$2" -v b="$3" 'done { next }
    !on && $0 ~ a { on = 1; print; next }
    on && body && $0 ~ b { done = 1; next }
    on { print; if ($0 !~ /^\.(PD|SS|SH)/) body = 1 }' "$1"
}

for prog in fmreader fmreport ecrsim; do
  page=$man/$prog.1
  [ -f "$page" ] || { fail "no page $page"; continue; }
  warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man could not render $prog.1"
  [ -z "$warnings" ] || fail "man --warnings on $prog.1: $warnings"
  whatis=$(lexgrog "$page" 2>&1) || fail "lexgrog finds no NAME in $prog.1: $whatis"
  grep -q "\"$prog - .\{20,\}\"" <<<"$whatis" || fail "lexgrog: $whatis"
  [ -f "$page.gz" ] && zcmp -s "$page" "$page.gz" || fail "$prog.1.gz is not $prog.1"
  grep -q "^\.TH ${prog^^} 1 \"[0-9-]*\" \"fmreader $("$bin/fmreport" --version | cut -d' ' -f2)\"" "$page" ||
    fail "$prog.1 does not carry the programs' version: $(grep '^\.TH' "$page")"

  want=("NAME" "SYNOPSIS" "DESCRIPTION" "OPTIONS" "EXIT STATUS" "EXAMPLES" "SEE ALSO")
  [ "$prog" = ecrsim ] || want+=("CONFIGURATION" "FILES" "ENVIRONMENT")
  [ "$prog" = fmreport ] && want+=("COMMANDS")
  for s in "${want[@]}"; do
    grep -qE "^\.SH \"?$s\"?$" "$page" || fail "$prog.1 has no section $s"
  done
  if [ "$prog" != ecrsim ]; then
    grep -q 'iconv -f windows-1253' <(page_text "$page") || fail "$prog.1 does not say how to read a report (iconv)"
  else
    ! grep -qE '^\.SH (FILES|CONFIGURATION)' "$page" || fail "ecrsim.1 has sections that do not apply to it"
  fi

  # The program's own options: in OPTIONS (fmreport: before COMMANDS).
  described=$(page_text "$page" | section /dev/stdin '^\.SH OPTIONS' '^\.SH [A-Z]' | tagged_options)
  offered=$("$bin/$prog" --help | help_options)
  missing=$(comm -23 <(echo "$offered") <(echo "$described"))
  extra=$(comm -13 <(echo "$offered") <(echo "$described"))
  [ -z "$missing" ] || fail "$prog.1 OPTIONS lacks: $missing"
  [ -z "$extra" ] || fail "$prog.1 OPTIONS describes what $prog --help lacks: $extra"
done

# fmreport: each command has a subsection under COMMANDS with exactly the
# options of its own --help.
commands=$("$bin/fmreport" --help | awk '/^Commands/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print $1 }')
[ -n "$commands" ] || fail "fmreport --help lists no commands"
page=$man/fmreport.1
for cmd in $commands; do
  part=$(page_text "$page" | section /dev/stdin "^\\.SS \"?$cmd( |\"|$)" '^\.S[SH] ')
  [ -n "$part" ] || { fail "fmreport.1 has no subsection for $cmd"; continue; }
  described=$(tagged_options <<<"$part")
  offered=$("$bin/fmreport" "$cmd" --help | help_options | { grep -vx -- --help || true; })
  missing=$(comm -23 <(echo "$offered") <(echo "$described"))
  extra=$(comm -13 <(echo "$offered") <(echo "$described"))
  [ -z "$missing" ] || fail "fmreport.1, $cmd lacks: $missing"
  [ -z "$extra" ] || fail "fmreport.1, $cmd describes what fmreport $cmd --help lacks: $extra"
done

# Every [Section] Key the sources read with a literal name, in CONFIGURATION
# of both pages that have it.
keys=$(grep -rhoE '(readInt|readBytes)\("[A-Za-z]+", "[A-Za-z]+"' "$src"/base "$src"/link "$src"/store \
  "$src"/jobs "$src"/reports "$src"/archive "$src"/app "$src"/tools |
  sed -E 's/.*\("([A-Za-z]+)", "([A-Za-z]+)"/\1 \2/' | sort -u)
sections=$(grep -rhoE '(readInt|readBytes|sectionValues|setValue)\("[A-Za-z]+"' "$src"/base "$src"/archive |
  sed -E 's/.*\("([A-Za-z]+)"/\1/' | sort -u)
[ "$(wc -l <<<"$keys")" -ge 8 ] || fail "found only these keys in the sources: $keys"
for prog in fmreader fmreport; do
  conf=$(page_text "$man/$prog.1" | section /dev/stdin '^\.SH CONFIGURATION' '^\.SH ')
  for s in $sections; do
    grep -q "^\.B \[$s\]" <<<"$conf" || fail "$prog.1 CONFIGURATION lacks [$s]"
  done
  while read -r s k; do
    # The key's tag under its section's heading.
    awk -v s="[$s]" -v k="$k=" '$0 == ".B " s { on = 1; next } on && /^\.B \[/ { on = 0 }
      on && index($0, k) { found = 1 } END { exit !found }' <<<"$conf" ||
      fail "$prog.1 CONFIGURATION lacks $k under [$s]"
  done <<<"$keys"
done

[ $status -eq 0 ] && echo "manual pages: rendered without warnings, sections, options and keys complete"
exit $status

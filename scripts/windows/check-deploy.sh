#!/usr/bin/env bash
# Checks a Windows program folder: every DLL that a program or plugin in it
# imports is in the folder itself or is a Windows system DLL
# (system-dlls.txt), and the windows' platform plugin is there. Prints what
# is missing and which file wants it; exits 1 then.
#   check-deploy.sh DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
system=$(grep -v '^#' "$here/system-dlls.txt")
status=0
if ! find "$dir/platforms" -maxdepth 1 -iname 'q*.dll' 2>/dev/null | grep -q .; then
  echo "check-deploy: $dir has no platforms/ plugin" >&2
  status=1
fi
count=0
while IFS= read -r -d '' pe; do
  count=$((count + 1))
  while read -r dll; do
    [ -n "$dll" ] || continue
    lower=$(tr 'A-Z' 'a-z' <<<"$dll")
    grep -qxF "$lower" <<<"$system" && continue
    find "$dir" -maxdepth 1 -iname "$dll" | grep -q . && continue
    echo "check-deploy: ${pe#"$dir"/} needs $dll, which is not in $dir" >&2
    status=1
  done < <("$objdump" -p "$pe" | sed -n 's/^[[:space:]]*DLL Name: //p')
done < <(find "$dir" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
[ $status = 0 ] && echo "check-deploy: $count programs and DLLs in $dir, every import found"
exit $status

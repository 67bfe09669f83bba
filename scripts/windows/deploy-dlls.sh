#!/usr/bin/env bash
# Copies into DIR every DLL that the programs and plugins under DIR load, and
# the DLLs those load, found in the folders given (Qt's bin, MinGW's runtime);
# what none of them holds is left to check-deploy.sh (a Windows system DLL, or
# missing). The import tables are read as Windows' loader reads them.
#   deploy-dlls.sh DIR SEARCH_DIR...
set -euo pipefail
dir=$1
shift
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
changed=1
while [ $changed = 1 ]; do
  changed=0
  while IFS= read -r -d '' pe; do
    while read -r dll; do
      [ -n "$dll" ] || continue
      # Already there (Windows matches names without case)?
      if find "$dir" -maxdepth 1 -iname "$dll" | grep -q .; then continue; fi
      for src in "$@"; do
        found=$(find "$src" -maxdepth 1 -iname "$dll" -print -quit 2>/dev/null || true)
        if [ -n "$found" ]; then
          cp "$found" "$dir/"
          changed=1
          break
        fi
      done
    done < <("$objdump" -p "$pe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  done < <(find "$dir" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
done

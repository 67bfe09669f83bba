#!/usr/bin/env bash
# Checks that the tree keeps its shape: every source file formatted by the
# repository's .clang-format, and no folder including one from a layer above it.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

if ! git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror; then
  echo "check-tree: files above differ from .clang-format (run clang-format -i on them)" >&2
  status=1
fi

# Layers, bottom to top: a folder may include its own and lower layers only.
declare -A rank=([base]=0 [widgets]=1 [link]=1 [store]=1 [jobs]=2
                 [reports]=3 [archive]=3 [app]=4 [tools]=4)
while IFS= read -r file; do
  from=${file%%/*}
  [ -n "${rank[$from]:-}" ] || continue
  while IFS= read -r inc; do
    to=${inc%%/*}
    [ -n "${rank[$to]:-}" ] || continue
    if [ "$to" != "$from" ] && [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
      echo "check-tree: $file includes $inc (layer $to is not below $from)" >&2
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.cpp' '*.h')

[ $status -eq 0 ] && echo "check-tree: formatting and layers ok"
exit $status

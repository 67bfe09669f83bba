#!/usr/bin/env bash
# The documents' links: every relative link in README.md, NEWS and docs/*.md
# names a file of the tree, and a link to a heading (#anchor, as GitHub makes
# them) names a heading of that file.
# Usage: doclinks.sh SOURCE_DIR
set -euo pipefail
cd "$1"
status=0

# The anchors of a Markdown file's headings: lower case, punctuation but "-"
# and "_" dropped, blanks made "-".
anchors() {
  grep -E '^#{1,6} ' "$1" | sed -E 's/^#+ +//' | tr 'A-Z' 'a-z' |
    sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}

for doc in README.md docs/*.md; do
  dir=$(dirname "$doc")
  while IFS= read -r link; do
    case $link in
      http://* | https://* | mailto:*) continue ;;
    esac
    file=${link%%#*}
    anchor=
    [[ $link == *"#"* ]] && anchor=${link#*#}
    target=$doc
    [ -n "$file" ] && target=$dir/$file
    if [ ! -e "$target" ]; then
      echo "FAIL: $doc links to $link: no $target"
      status=1
    elif [ -n "$anchor" ] && ! anchors "$target" | grep -qx -- "$anchor"; then
      echo "FAIL: $doc links to $link: no such heading in $target"
      status=1
    fi
  done < <(grep -oE '\]\([^)]+\)' "$doc" | sed -E 's/^\]\((.*)\)$/\1/')
done
[ $status -eq 0 ] && echo "document links: all found"
exit $status

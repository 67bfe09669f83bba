#!/usr/bin/env bash
# Checks that the tree keeps its shape: every source file formatted by the
# repository's .clang-format, no folder including one from a layer above it,
# tests/ and bench/ including only what they may, and every library's link
# list naming exactly the project libraries whose headers it includes.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

if ! git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror; then
  echo "check-tree: files above differ from .clang-format (run clang-format -i on them)" >&2
  status=1
fi

# No file name with a control character or a line end in it: such a name is
# a script's output taken for a path (a stage once wrote its pictures into
# a folder named after a command's messages).
if git ls-files -z | tr '\0' '\n' | grep -n '[[:cntrl:]]' >&2 ||
   git ls-files | grep -q '^"'; then
  echo "check-tree: a file name above has a control character in it" >&2
  status=1
fi

# No thread_local: MinGW's libstdc++ keeps such objects in emulated TLS,
# whose storage can be freed before their destructors run at thread end (a
# use-after-free in every worker thread of the Windows build).
if git grep -nw thread_local -- '*.cpp' '*.h' | grep -vE '^[^:]*:[0-9]+:[[:space:]]*//'; then
  echo "check-tree: thread_local above (use a variable of the call or of an object instead)" >&2
  status=1
fi

# Layers, bottom to top: a folder may include its own and lower layers only.
# tests/ sits above every layer and bench/ above tests/. A test may use the
# support files of any test folder; a benchmark its own folder and the shared
# test kit (tests/common/) only; no layer includes from tests/ or bench/.
declare -A rank=([base]=0 [widgets]=1 [link]=1 [store]=1 [jobs]=2
                 [reports]=3 [archive]=3 [app]=4 [tools]=4 [tests]=5 [bench]=6)
include_allowed() { # from-folder include-path
  case $2 in
    tests/*) [ "$1" = tests ] || { [ "$1" = bench ] && [[ $2 == tests/common/* ]]; } ;;
    bench/*) [ "$1" = bench ] ;;
    *) true ;;
  esac
}
while IFS= read -r file; do
  from=${file%%/*}
  [ -n "${rank[$from]:-}" ] || continue
  while IFS= read -r inc; do
    to=${inc%%/*}
    [ -n "${rank[$to]:-}" ] || continue
    if ! include_allowed "$from" "$inc"; then
      echo "check-tree: $file includes $inc ($from/ may not include from there)" >&2
      status=1
    elif [ "$to" != "$from" ] && [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
      echo "check-tree: $file includes $inc (layer $to is not below $from)" >&2
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.cpp' '*.h')

# Link lists: every library and program of the layer folders links, of the
# project's libraries, exactly those that own a header it includes (a library
# owns the files its add_library lists), so a link list cannot drift from the code.
declare -A owner=() sources=() links=()
while IFS= read -r cml; do
  dir=$(dirname "$cml")
  while read -r cmd name args; do
    case $cmd in
      add_library | add_executable | qt_add_executable)
        for a in $args; do
          case $a in
            *.cpp | *.h)
              owner[$dir/$a]=$name
              sources[$name]+=" $dir/$a"
              ;;
          esac
        done
        ;;
      target_link_libraries) links[$name]+=" $args" ;;
    esac
  done < <(sed 's/#.*//' "$cml" | tr '\n' ' ' | grep -oE '[A-Za-z_]+\([^)]*\)' | tr '()' '  ')
done < <(git ls-files '*CMakeLists.txt' | grep -E '^(base|link|store|widgets|jobs|archive|reports|app|tools)/')
for target in "${!sources[@]}"; do
  declare -A need=() have=()
  for src in ${sources[$target]}; do
    [ -f "$src" ] || continue
    while IFS= read -r inc; do
      lib=${owner[$inc]:-}
      [ -n "$lib" ] && [ "$lib" != "$target" ] && need[$lib]=1
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$src")
  done
  for lib in ${links[$target]:-}; do
    [ -n "${sources[$lib]:-}" ] && have[$lib]=1
  done
  for lib in "${!need[@]}"; do
    if [ -z "${have[$lib]:-}" ]; then
      echo "check-tree: $target includes headers of $lib but does not link it" >&2
      status=1
    fi
  done
  for lib in "${!have[@]}"; do
    if [ -z "${need[$lib]:-}" ]; then
      echo "check-tree: $target links $lib but includes none of its headers" >&2
      status=1
    fi
  done
  unset need have
done

[ $status -eq 0 ] && echo "check-tree: formatting, file names, no thread_local, layers, includes of tests/ and bench/, link lists ok"
exit $status

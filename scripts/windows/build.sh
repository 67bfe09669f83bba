#!/usr/bin/env bash
# Cross-builds the Windows programs on Debian 12 with MinGW-w64 and lays out:
#   build-windows/deploy/                        fmreader.exe, fmreport.exe and every DLL and plugin
#                                                they load, the example language file: runs as it is
#   build-windows/tests/                         the Qt Test programs that need no pseudo-terminal
#   build-windows/fmreader-<version>-setup.exe   the installer (NSIS)
# Installs the Debian packages it needs (only the missing ones). The Qt for MinGW
# comes from FM_QT_MINGW, the cache, or ../shared/toolchains (see qt-mingw.sh);
# libburn, libisofs and libisoburn for Windows are built once into the cache
# (libburnia/build.sh). FM_WIN_OUT changes build-windows; FM_WIN_TESTS=0 skips
# the test programs.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=${FM_WIN_OUT:-build-windows}
cache=${FM_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/fmreader-windows}
export FM_WIN_CACHE=$cache
host=x86_64-w64-mingw32

PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          mingw-w64-tools cmake ninja-build pkg-config make qt6-base-dev qt6-base-dev-tools
          nsis ccache dpkg-dev xz-utils python3-markdown)
. scripts/packages.sh
install_missing_packages "${PACKAGES[@]}"

. scripts/windows/qt-mingw.sh
if ! fm_find_qt_mingw "$root"; then
  echo "windows build: $FM_QT_MINGW_WHY" >&2
  exit 3
fi
echo "windows build: Qt for MinGW in $FM_QT_MINGW"

# The disc libraries, rebuilt when their recipe changes.
deps_key=$(find scripts/windows/libburnia -type f | sort | xargs cat | sha256sum | cut -c1-12)
deps=$cache/libburnia-$deps_key
if [ ! -f "$deps/.built" ]; then
  echo "windows build: building libburn, libisofs and libisoburn for Windows into $deps"
  rm -rf "$deps"
  scripts/windows/libburnia/build.sh "$deps"
  touch "$deps/.built"
fi

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}

# The programs' icon, drawn by the Linux build's makeicons (BUILD_DIR, default
# build; scripts/setup.sh makes it when missing), as the Linux icons are.
linux=${BUILD_DIR:-build}
if [ ! -f "$linux/build.ninja" ]; then
  BUILD_DIR=$linux scripts/setup.sh >/dev/null
fi
cmake --build "$linux" -j"${JOBS:-2}" --target makeicons >/dev/null
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$linux/bin/makeicons" --ico "$out/fmreader.ico"

cmake -S . -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/scripts/windows/mingw-w64-x86_64.cmake" \
  -DFM_QT_MINGW="$FM_QT_MINGW" -DFM_WIN_DEPS="$deps" -DFM_WIN_ICON="$root/$out/fmreader.ico" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null

# The Qt Test programs built for Windows and run under Wine. By default a set
# that covers what differs on Windows (settings and [Ports], report files and
# their CR LF, the report list and its lock, printing, the archive's
# read-back and file names): all of them take
# longer than the Windows stage's budget on a loaded
# CI machine. FM_WIN_TESTS=all builds every one this build configures (those
# that need the simulator on a pseudo-terminal are not), less skip_tests;
# FM_WIN_TESTS="tst_a tst_b" names them; FM_WIN_TESTS=0 builds none.
skip_tests=(
  tst_drivediag   # optical drives as Linux device files and groups
  tst_crashsafety # kills a writer process with SIGKILL
  tst_servicewriter # needs the simulated writer registered (test.sh runs it)
)
default_tests="tst_settings tst_reporttext tst_reportlist tst_printlayout tst_archiveverify"
want=${FM_WIN_TESTS:-$default_tests}
tests=()
if [ "$want" = all ]; then
  while read -r t; do
    [[ $t == tst_* ]] || continue
    [[ " ${skip_tests[*]} " == *" $t "* ]] || tests+=("$t")
  done < <(cd "$out/cmake" && ctest -N | sed -n 's/^ *Test *#[0-9]*: *//p')
elif [ "$want" != 0 ]; then
  read -r -a tests <<<"$want"
fi
cmake --build "$out/cmake" -j"${JOBS:-2}" --target fmreader fmreport ${tests[@]+"${tests[@]}"}

# The program folder: the programs, the DLLs they load (followed from the
# import tables, as Windows' loader does), the plugins Qt loads by name, and
# the example language file.
deploy=$out/deploy
rm -rf "$deploy"
mkdir -p "$deploy/platforms" "$deploy/styles" "$deploy/examples"
cp "$out/cmake/bin/fmreader.exe" "$out/cmake/bin/fmreport.exe" "$deploy/"
cp "$FM_QT_MINGW/plugins/platforms/qwindows.dll" "$deploy/platforms/"
cp "$FM_QT_MINGW/plugins/styles/qwindowsvistastyle.dll" "$deploy/styles/"
cp examples/lang.lng "$deploy/examples/"
# The user guide, and the command line guide it links to, as web pages with
# their pictures (doc\, on the Start menu once installed).
mkdir -p "$deploy/doc"
for guide in user-guide command-line; do
  {
    printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>%s</title></head><body>\n' \
      "$(sed -n '1s/^# //p' "docs/$guide.md")"
    markdown_py -x tables -x fenced_code -x toc "docs/$guide.md" |
      sed -E 's/href="([a-z-]+)\.md(#[^"]*)?"/href="\1.html\2"/g'
    printf '</body></html>\n'
  } >"$deploy/doc/$guide.html"
  for picture in $(grep -oE '\]\([a-z-]+\.png\)' "docs/$guide.md" | tr -d '])(' | sort -u); do
    cp "docs/$picture" "$deploy/doc/"
  done
done
dll_dirs=("$FM_QT_MINGW/bin" "/usr/lib/gcc/$host/12-posix" "/usr/$host/lib")
scripts/windows/deploy-dlls.sh "$deploy" "${dll_dirs[@]}"
scripts/windows/check-deploy.sh "$deploy"

# The simulated CD/DVD writer (scripts/windows/simulated-writer.sh) and the
# Qt test that records through the burn window onto it (scripts/windows/test.sh
# runs it with the writer registered), with the DLLs that test loads.
cmake --build "$out/cmake" -j"${JOBS:-2}" --target fmimapisim tst_servicewriter
sim=$out/imapisim
rm -rf "$sim"
mkdir -p "$sim/platforms"
cp "$(find "$out/cmake" -name fmimapisim.dll | head -n1)" "$out/cmake/tests/tst_servicewriter.exe" "$sim/"
cp "$FM_QT_MINGW/plugins/platforms/qoffscreen.dll" "$FM_QT_MINGW/plugins/platforms/qwindows.dll" \
  "$sim/platforms/"
scripts/windows/deploy-dlls.sh "$sim" "${dll_dirs[@]}"

# The test programs, in a folder of their own with the offscreen platform.
if [ ${#tests[@]} -gt 0 ]; then
  tdir=$out/tests
  rm -rf "$tdir"
  mkdir -p "$tdir/platforms"
  for t in "${tests[@]}"; do cp "$out/cmake/tests/$t.exe" "$tdir/"; done
  cp "$FM_QT_MINGW/plugins/platforms/qoffscreen.dll" "$tdir/platforms/"
  cp "$FM_QT_MINGW/plugins/platforms/qwindows.dll" "$tdir/platforms/"
  scripts/windows/deploy-dlls.sh "$tdir" "${dll_dirs[@]}"
  scripts/windows/check-deploy.sh "$tdir"
  printf '%s\n' "${tests[@]}" >"$tdir/tests.txt"
fi

# The installer, with the files of the program folder named one by one for
# the install and the uninstall.
{
  (cd "$deploy" && find . -type d | sort) | while read -r d; do
    rel=${d#.}
    echo "SetOutPath \"\$INSTDIR${rel//\//\\}\""
    (cd "$deploy/$d" && find . -maxdepth 1 -type f | sort) | while read -r f; do
      echo "File \"$root/$deploy/${d#./}/${f#./}\""
    done
  done
  echo 'SetOutPath "$INSTDIR"'
} | sed 's|/\./|/|g' >"$out/installer-files.nsh"
{
  (cd "$deploy" && find . -type f | sort) | while read -r f; do
    f=${f#./}
    echo "Delete \"\$INSTDIR\\${f//\//\\}\""
  done
  (cd "$deploy" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
    d=${d#./}
    echo "RMDir \"\$INSTDIR\\${d//\//\\}\""
  done
} >"$out/uninstaller-files.nsh"
# The release named first in NEWS, as CMake takes it.
version=$(sed -n '1s/^fmreader \([0-9.]*\) .*/\1/p' NEWS)
[ -n "$version" ] || { echo "windows build: NEWS names no release on its first line" >&2; exit 1; }
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DDEPLOY="$root/$deploy" -DICON="$root/$out/fmreader.ico" \
  -DLICENSE="$root/COPYING" \
  -DOUTFILE="$root/$out/fmreader-$version-setup.exe" scripts/windows/installer.nsi
echo "windows build: $deploy and $out/fmreader-$version-setup.exe"

#!/usr/bin/env bash
# The Debian package: CPack builds it from the build tree; lintian, also
# pedantic and with its notes, finds no error, warning or hardening tag; the
# programs carry the stack protector, fortified calls and immediate binding;
# it holds the programs, the desktop entry, the metainfo, the icons, the
# manual pages, the bash completion, the user guide and the examples; the
# package, the programs' --version, the metainfo's newest release and the
# changelog name the version and date of NEWS; and it states its licence.
# Usage: package.sh BUILD_DIR APP_ID SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
id=$2
src=$(cd "$3" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$build" && cpack -G DEB -B "$tmp" >/dev/null)
deb=$(ls "$tmp"/*.deb)
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
doc=./usr/share/doc/fmreader
for want in ./usr/bin/fmreader ./usr/bin/fmreport ./usr/bin/ecrsim \
  ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
  ./usr/share/icons/hicolor/48x48/apps/$id.png ./usr/share/icons/hicolor/256x256/apps/$id.png \
  ./usr/share/icons/hicolor/scalable/apps/$id.svg \
  ./usr/share/man/man1/fmreader.1.gz ./usr/share/man/man1/fmreport.1.gz \
  ./usr/share/man/man1/ecrsim.1.gz ./usr/share/bash-completion/completions/fmreport \
  $doc/copyright $doc/changelog.gz $doc/NEWS.gz $doc/user-guide.md $doc/command-line.md \
  $doc/simulator.md $doc/main-window.png $doc/settings-greek.png \
  $doc/examples/lang.lng $doc/examples/fmreader-read.service $doc/examples/fmreader-read.timer; do
  grep -qx "$want" <<<"$files" || fail "the package lacks $want"
done
# The installed guides name the installed programs, not those of a build tree.
for guide in user-guide.md command-line.md simulator.md; do
  ! dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "$doc/$guide" | grep -nE 'build/bin/(fmreader|fmreport|ecrsim)' ||
    fail "the installed $guide runs programs from build/bin/"
done
# Every picture the user guide shows is beside it.
for picture in $(grep -oE '\]\([a-z-]+\.png\)' "$src/docs/user-guide.md" | tr -d '])(' | sort -u); do
  grep -qx "$doc/$picture" <<<"$files" || fail "the user guide's $picture is not installed"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for want in fonts-liberation libqt6widgets6 libqt6serialport6 libisoburn; do
  grep -q "$want" <<<"$depends" || fail "Depends lacks $want"
done
# SHA-256 comes from Qt Core: no crypto library for it.
! grep -qE 'libssl|libcrypto' <<<"$depends" || fail "Depends names a crypto library: $depends"

[ -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'postinst|preinst|postrm|prerm')" ] ||
  fail "maintainer scripts in the package"

# One version and date, from NEWS.
read -r news_version news_date < <(sed -nE '1s/^fmreader ([0-9.]+) \(([0-9-]+)( [0-9:]+)?\)$/\1 \2/p' "$src/NEWS")
[ -n "$news_version" ] || fail "NEWS does not begin with an entry"
dpkg-deb -x "$deb" "$tmp/root"
[ "$(dpkg-deb -f "$deb" Version)" = "$news_version" ] || fail "package version $(dpkg-deb -f "$deb" Version), NEWS $news_version"
for prog in fmreader fmreport ecrsim; do
  v=$(QT_QPA_PLATFORM=offscreen "$tmp/root/usr/bin/$prog" --version 2>/dev/null)
  [ "$v" = "$prog $news_version" ] || fail "$prog --version says \"$v\", NEWS $news_version"
done
release=$(grep -m1 -oE '<release version="[^"]*" date="[^"]*"' "$tmp/root/usr/share/metainfo/$id.metainfo.xml")
[ "$release" = "<release version=\"$news_version\" date=\"$news_date\"" ] ||
  fail "the metainfo's newest release is $release, NEWS $news_version $news_date"
[ "$(grep -c '<release ' "$tmp/root/usr/share/metainfo/$id.metainfo.xml")" = "$(grep -cE '^fmreader [0-9.]+ \(' "$src/NEWS")" ] ||
  fail "the metainfo does not list every release of NEWS"
changelog=$(zcat "$tmp/root/$doc/changelog.gz")
[ "$(head -n 1 <<<"$changelog")" = "fmreader ($news_version) unstable; urgency=medium" ] ||
  fail "the changelog begins: $(head -n 1 <<<"$changelog")"
[ "$(zcat "$tmp/root/$doc/NEWS.gz")" = "$(cat "$src/NEWS")" ] || fail "NEWS.gz is not NEWS"

# A real licence and a real address, the same in every place that names them.
grep -qx 'License: GPL-3.0+' "$tmp/root/$doc/copyright" || fail "the copyright file names no GPL-3.0+ licence"
grep -q '/usr/share/common-licenses/GPL-3' "$tmp/root/$doc/copyright" || fail "the copyright file does not point at GPL-3"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$tmp/root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo names another licence"
grep -q 'GNU General Public License' "$src/README.md" || fail "the README does not state the licence"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
for text in "$maintainer" "$(cat "$tmp/root/$doc/copyright")" "$changelog"; do
  ! grep -qiE '\.example\b|LicenseRef|all rights reserved' <<<"$text" || fail "a placeholder is left: $text"
done
grep -qF "Upstream-Contact: $maintainer" "$tmp/root/$doc/copyright" || fail "the copyright's contact is not $maintainer"

# Hardening: what lintian looks at, read from the programs themselves.
for prog in fmreader fmreport ecrsim; do
  exe=$tmp/root/usr/bin/$prog
  nm -D "$exe" >"$tmp/symbols"
  readelf -hldW "$exe" >"$tmp/elf"
  grep -q ' U __stack_chk_fail' "$tmp/symbols" || fail "$prog has no stack protector"
  grep -qE ' U __[a-z_]+_chk(@|$)' "$tmp/symbols" || fail "$prog calls no fortified function"
  grep -qE 'BIND_NOW|FLAGS_1.*NOW' "$tmp/elf" || fail "$prog is not bound at start-up (-z now)"
  grep -q GNU_RELRO "$tmp/elf" || fail "$prog has no read-only relocations"
  grep -qE 'Type: +DYN ' "$tmp/elf" || fail "$prog is not position independent"
  ! readelf -SW "$exe" | grep -q ' \.comment ' || fail "$prog keeps its .comment section"
done

lintian --no-cfg --pedantic --info --display-experimental --fail-on error,warning "$deb" |
  tee "$tmp/lintian.txt" || fail "lintian: an error or a warning"
! grep -q 'hardening' "$tmp/lintian.txt" || fail "lintian finds the programs not hardened"
! grep -q 'binary-has-unneeded-section' "$tmp/lintian.txt" || fail "lintian finds unneeded sections"
echo "lintian: $(grep -c '^E:' "$tmp/lintian.txt" || true) errors, $(grep -c '^W:' "$tmp/lintian.txt" || true) warnings, $(grep -c '^[IPX]:' "$tmp/lintian.txt" || true) notes"
exit $status

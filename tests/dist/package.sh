#!/usr/bin/env bash
# The Debian package: CPack builds it from the build tree, lintian finds no
# error in it, and it holds the programs, the desktop entry, the metainfo,
# the icons, the manual pages and the example language file.
# Usage: package.sh BUILD_DIR APP_ID
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$build" && cpack -G DEB -B "$tmp" >/dev/null)
deb=$(ls "$tmp"/*.deb)
status=0

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
id=$2
for want in ./usr/bin/fmreader ./usr/bin/fmreport ./usr/bin/ecrsim \
  ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
  ./usr/share/icons/hicolor/48x48/apps/$id.png ./usr/share/icons/hicolor/256x256/apps/$id.png \
  ./usr/share/icons/hicolor/scalable/apps/$id.svg \
  ./usr/share/man/man1/fmreader.1.gz ./usr/share/man/man1/fmreport.1.gz \
  ./usr/share/man/man1/ecrsim.1.gz ./usr/share/doc/fmreader/examples/lang.lng \
  ./usr/share/doc/fmreader/copyright; do
  grep -qx "$want" <<<"$files" || { echo "FAIL: the package lacks $want"; status=1; }
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for want in fonts-liberation libqt6widgets6 libqt6serialport6 libisoburn; do
  grep -q "$want" <<<"$depends" || { echo "FAIL: Depends lacks $want"; status=1; }
done
[ -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'postinst|preinst|postrm|prerm')" ] ||
  { echo "FAIL: maintainer scripts in the package"; status=1; }

# Warnings are allowed; an error fails.
lintian --no-cfg --fail-on error "$deb" | tee "$tmp/lintian.txt" || status=1
echo "lintian: $(grep -c '^E:' "$tmp/lintian.txt" || true) errors, $(grep -c '^W:' "$tmp/lintian.txt" || true) warnings"
exit $status

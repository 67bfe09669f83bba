#!/usr/bin/env bash
# Builds libburn, libisofs and libisoburn 1.5.4 for 64-bit Windows (static,
# MinGW-w64) from the upstream tarballs of Debian's source packages, into PREFIX:
#   scripts/windows/libburnia/build.sh PREFIX
# Only what the program uses: libburn with file-backed (stdio:) drives and no
# drive driver (sg-dummy), libisofs without zlib, ACLs, xattrs or jigdo, and the
# core of libisoburn without xorriso. The headers beside this script give the
# few POSIX calls MinGW lacks (fm-mingw-compat.h is included before every
# source file); iconv.c converts file names between UTF-8 and the UCS-2/UTF-16
# that Joliet names need. Three small source edits are made below, each saying why.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=${1:?usage: build.sh PREFIX}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
host=x86_64-w64-mingw32
jobs=${JOBS:-2}

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
# apt-get source needs a deb-src line: one beside the machine's own Debian
# archive when there is none.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  src=$(grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1 | awk '{print $2}')
  [ -n "$src" ] || src=$(awk '$1 == "deb" {print ($2 ~ /^\[/ ? $3 : $2); exit}' /etc/apt/sources.list 2>/dev/null)
  if [ -z "$src" ]; then
    echo "libburnia: no Debian archive in the apt sources to take the source packages from" >&2
    exit 1
  fi
  printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$src" | $SUDO tee /etc/apt/sources.list.d/fm-deb-src.sources >/dev/null
  $SUDO apt-get update -qq
fi

cd "$work"
# The upstream tarballs only: Debian's own changes are for its packaging.
for p in libburn libisofs libisoburn; do
  apt-get source -qq --download-only --tar-only "$p" >/dev/null 2>&1 ||
    { $SUDO apt-get update -qq && apt-get source -qq --download-only --tar-only "$p" >/dev/null; }
done
for t in libburn_1.5.4.orig.tar.gz libisofs_1.5.4.orig.tar.gz libisoburn_1.5.4.orig.tar.gz; do
  tar xzf "$t"
done

# 64-bit off_t everywhere (images past 2 GiB); the .pc files below pass the
# same to the program, whose calls must agree with the libraries' on it.
cflags="-O2 -D_FILE_OFFSET_BITS=64 -include $here/fm-mingw-compat.h -I$here"
common=(--host=$host --prefix="$prefix" --enable-static --disable-shared --disable-debug)

# iconv for libisofs.
mkdir -p "$prefix/lib" "$prefix/include"
$host-gcc -O2 -Wall -I"$here" -c "$here/iconv.c" -o iconv.o
$host-ar rcs "$prefix/lib/libfmiconv.a" iconv.o

# libburn. No st_blocks in Windows' stat: files count as not sparse.
(
  cd libburn-1.5.4
  sed -i 's|add_size = stbuf->st_blocks \* (off_t) 512;|#ifdef _WIN32\n\tadd_size = stbuf->st_size; /* no sparse files */\n#else\n\tadd_size = stbuf->st_blocks * (off_t) 512;\n#endif|' \
    libburn/util.c
  grep -q 'no sparse files' libburn/util.c
  ./configure "${common[@]}" --disable-libcdio CFLAGS="$cflags" >configure.log
  make -j"$jobs" libburn/libburn.la >make.log
  make install-libLTLIBRARIES install-libincludeHEADERS install-nodist_pkgconfigDATA >/dev/null
)

# libisofs. Its public header names uid_t and gid_t, which MinGW lacks: the
# header defines them itself on Windows, so the program's own sources need
# nothing extra. Images read back carry no st_blksize/st_blocks on Windows.
(
  cd libisofs-1.5.4
  sed -i '/^#include <sys\/stat.h>$/a\
#if defined(_WIN32) \&\& !defined(__CYGWIN__) \&\& !defined(FM_HAVE_UID_T)\
/* MinGW has no owners and groups; ISO images still carry them. */\
#define FM_HAVE_UID_T\
typedef unsigned int uid_t;\
typedef unsigned int gid_t;\
#endif' libisofs/libisofs.h
  grep -q FM_HAVE_UID_T libisofs/libisofs.h
  sed -i 's|^\(    atts.st_blksize = BLOCK_SIZE;\)$|#ifndef _WIN32\n\1|; s|^\(    atts.st_blocks = DIV_UP(atts.st_size, BLOCK_SIZE);\)$|\1\n#endif|' \
    libisofs/fs_image.c
  [ "$(grep -c '^#ifndef _WIN32$' libisofs/fs_image.c)" -ge 2 ]
  # Local paths are built from the root down ("/" + each name); a drive
  # ("C:") is the first name on Windows and takes no "/" before it.
  sed -i 's|^        if (pathlen != 1) {$|#ifdef _WIN32\n        if (pathlen == 1 \&\& data->name[0] \&\& data->name[1] == '"':'"' \&\& !data->name[2]) {\n            strcpy(path, data->name);\n            return path;\n        }\n#endif\n        if (pathlen != 1) {|' \
    libisofs/fs_local.c
  grep -q "data->name\[1\] == ':'" libisofs/fs_local.c
  LIBISOFS_ASSUME_ICONV=yes ./configure "${common[@]}" --disable-libacl --disable-xattr --disable-zlib \
    --disable-libjte --enable-libdir-pkgconfig CFLAGS="$cflags" LIBS="-L$prefix/lib -lfmiconv" >configure.log
  make -j"$jobs" libisofs/libisofs.la >make.log
  make install-libLTLIBRARIES install-libincludeHEADERS install-nodist_pkgconfigDATA >/dev/null
)

# libisoburn: its four core sources; xorriso, bundled in the same library
# upstream, needs much more of POSIX and the program does not use it.
(
  cd libisoburn-1.5.4
  PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" ./configure "${common[@]}" --disable-libacl --disable-xattr \
    --disable-zlib --disable-libjte --disable-libreadline --disable-libedit --enable-libdir-pkgconfig \
    --disable-pkg-check-modules CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" CFLAGS="$cflags" \
    LIBS="-lfmiconv" >configure.log
  objs=(burn_wrap data_source isoburn isofs_wrap)
  make -j"$jobs" $(printf 'libisoburn/%s.lo ' "${objs[@]}") >make.log
  $host-ar rcs "$prefix/lib/libisoburn.a" $(printf 'libisoburn/%s.o ' "${objs[@]}")
  mkdir -p "$prefix/include/libisoburn"
  cp libisoburn/libisoburn.h "$prefix/include/libisoburn/"
  cp libisoburn-1.pc "$prefix/lib/pkgconfig/"
)

# Static linking: each library names what it needs itself; the program
# includes <libisofs/libisofs.h>, so the include folder itself is searched too.
cd "$prefix/lib/pkgconfig"
sed -i 's|^Libs: -L${libdir} -lburn$|Libs: -L${libdir} -lburn -lpthread|' libburn-1.pc
sed -i 's|^Libs: -L${libdir} -lisofs$|Libs: -L${libdir} -lisofs -lfmiconv|' libisofs-1.pc
sed -i 's|^Cflags: \(.*\)$|Cflags: \1 -I${includedir} -D_FILE_OFFSET_BITS=64|' libburn-1.pc libisofs-1.pc libisoburn-1.pc
grep -q -- '-lpthread' libburn-1.pc && grep -q -- '-lfmiconv' libisofs-1.pc &&
  grep -q -- '-D_FILE_OFFSET_BITS=64' libisoburn-1.pc
echo "libburn, libisofs and libisoburn for Windows in $prefix"

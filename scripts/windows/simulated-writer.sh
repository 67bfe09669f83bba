#!/usr/bin/env bash
# Puts the simulated CD/DVD writer (tests/archive/imapisim, built by
# scripts/windows/build.sh) into a Wine prefix as drive E: holding a disc
# image, registered under the recording service's own class ids, so that
# fmreader.exe and fmreport.exe record onto it unchanged.
#
#   scripts/windows/simulated-writer.sh PREFIX IMAGE [options]
#
# IMAGE is the disc: block N at byte N*2048, its table of contents in
# IMAGE.toc ("session START BLOCKS" lines, "closed", "damaged"). A missing
# IMAGE is a blank disc. Run it again to change the options; the disc stays.
#   --media TYPE          cdr (default), cdrw, dvd+r, dvd-r; cdrom and dvdrom
#                         are discs that cannot be written; none: no disc
#   --capacity BLOCKS     the disc's size in 2048-byte blocks (default: a
#                         80-minute CD, 359846, or a DVD, 2295104)
#   --closed              closes (finalizes) the disc: it takes no more sessions
#   --tray-open           the tray is open (no disc can be read or written)
#   --write-protected     the disc is write-protected
#   --held-by NAME        another program (NAME) holds the writer exclusively
#   --write-error-after N the write fails with a device error after N blocks
#                         of a session (the session is lost, the disc takes no
#                         more sessions, the earlier ones stay readable)
#   --delay-ms MS         pause after every 256 blocks written (to see the
#                         progress)
#   --pause-after N       the write stops after N blocks and waits, still
#                         reporting progress, until it is cancelled
#   --letter L            drive letter (default E)
#   --vendor V --product P  what the writer calls itself
#   --dll PATH            the simulator (default build-windows/imapisim/fmimapisim.dll)
set -euo pipefail
cd "$(dirname "$0")/../.."
[ $# -ge 2 ] || { sed -n '2,30p' "$0" >&2; exit 2; }
prefix=$(realpath -m "$1")
image=$(realpath -m "$2")
shift 2
media=cdr capacity=0 closed=0 tray=0 protect=0 holder= errafter=-1 delay=0 pause=-1 letter=E
vendor=FMSIM product="CDDVDW SIM-1"
dll=${FM_WIN_OUT:-build-windows}/imapisim/fmimapisim.dll
while [ $# -gt 0 ]; do
  case $1 in
    --media) media=$2; shift ;;
    --capacity) capacity=$2; shift ;;
    --closed) closed=1 ;;
    --tray-open) tray=1 ;;
    --write-protected) protect=1 ;;
    --held-by) holder=$2; shift ;;
    --held-by=*) holder=${1#*=} ;;
    --write-error-after) errafter=$2; shift ;;
    --delay-ms) delay=$2; shift ;;
    --pause-after) pause=$2; shift ;;
    --letter) letter=${2^^}; shift ;;
    --vendor) vendor=$2; shift ;;
    --product) product=$2; shift ;;
    --dll) dll=$2; shift ;;
    *) echo "simulated-writer: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
case $media in cdr | cdrw | dvd+r | dvd-r | cdrom | dvdrom | none) ;;
  *) echo "simulated-writer: --media $media: cdr, cdrw, dvd+r, dvd-r, cdrom, dvdrom or none" >&2; exit 2 ;;
esac
[ -f "$dll" ] || { echo "simulated-writer: no $dll (scripts/windows/build.sh builds it)" >&2; exit 1; }
[ -d "$prefix/drive_c" ] || { echo "simulated-writer: $prefix is not a Wine prefix" >&2; exit 1; }
mkdir -p "$(dirname "$image")"

winpath() { printf 'Z:%s' "${1//\//\\}"; }

home=$prefix/drive_c/fmimapisim
mkdir -p "$home"
cp "$dll" "$home/fmimapisim.dll"
cat >"$home/fmimapisim.ini" <<EOF
[Writer]
Image=$(winpath "$image")
Letter=$letter
Vendor=$vendor
Product=$product
Media=$media
Capacity=$capacity
TrayOpen=$tray
WriteProtected=$protect
Holder=$holder
WriteErrorAfter=$errafter
DelayMs=$delay
PauseAfter=$pause
EOF
if [ "$closed" = 1 ]; then
  grep -qx closed "$image.toc" 2>/dev/null || echo closed >>"$image.toc"
fi

# The service's class ids, served by the simulator instead of Wine's own
# imapi2 (which has no writer). Its DLL has another name, so Wine loads it
# by its path and never substitutes the built-in one.
dllwin='C:\fmimapisim\fmimapisim.dll'
for clsid in 2735412E 2735412D 2735412A; do
  key="HKLM\\Software\\Classes\\CLSID\\{$clsid-7F64-5B0F-8F00-5D77AFBE261E}\\InprocServer32"
  WINEPREFIX=$prefix wine reg add "$key" /ve /d "$dllwin" /f >/dev/null 2>&1
  WINEPREFIX=$prefix wine reg add "$key" /v ThreadingModel /d Both /f >/dev/null 2>&1
done

# The drive: its raw volume (\\.\E:) reads the disc image, as Windows reads a
# data disc block by block; the folder behind E: stays empty.
lower=${letter,,}
dosdev=$prefix/dosdevices
mkdir -p "$home/volume"
rm -f "$dosdev/$lower:" "$dosdev/$lower::"
ln -s "$home/volume" "$dosdev/$lower:"
[ -e "$image" ] || : >"$image"
ln -s "$image" "$dosdev/$lower::"
WINEPREFIX=$prefix wine reg add 'HKLM\Software\Wine\Drives' /v "$letter:" /d cdrom /f >/dev/null 2>&1
echo "simulated writer: $letter: ($vendor $product), $media, image $image"

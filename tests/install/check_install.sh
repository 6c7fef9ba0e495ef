#!/usr/bin/env bash
# Installs the built tree into a scratch folder and makes the Debian package,
# then checks that every file of the installed layout is there and that the
# desktop entry, the metainfo and the man page pass their validators.
# The installed sample capture is the one in assets/ and plays back; the man
# page and changelog are compressed as Debian wants them. The program, the
# package, its changelog, the metainfo and the man page state the project's
# version.
#   check_install.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build="$1"
source_dir="$2"
version="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

layout=(
  usr/bin/tarvix
  usr/share/tarvix/grid.bmp
  usr/share/tarvix/sample-capture.bin
  usr/share/applications/org.example.tarvix.desktop
  usr/share/icons/hicolor/scalable/apps/org.example.tarvix.svg
  usr/share/icons/hicolor/48x48/apps/org.example.tarvix.png
  usr/share/metainfo/org.example.tarvix.metainfo.xml
  usr/share/man/man1/tarvix.1.gz
  usr/lib/udev/rules.d/70-tarvix.rules
  usr/share/doc/tarvix/copyright
  usr/share/doc/tarvix/changelog.gz
  usr/share/doc/tarvix/examples/tarvix-record.service
)

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr > /dev/null
for file in "${layout[@]}"; do
  [ -s "$scratch/root/$file" ] || fail "cmake --install left out $file"
done

desktop="$scratch/root/usr/share/applications/org.example.tarvix.desktop"
desktop-file-validate "$desktop" || fail "desktop entry"
# One of the entry's actions starts the simulated instrument: its command
# line, run without a window, takes a row from the simulator.
action="$(python3 - "$desktop" <<'PY'
import configparser, sys
entry = configparser.ConfigParser(interpolation=None)
entry.optionxform = str
entry.read(sys.argv[1])
for action in filter(None, entry["Desktop Entry"].get("Actions", "").split(";")):
    command = entry[f"Desktop Action {action}"]["Exec"]
    if "--simulate" in command.split():
        print(command)
PY
)"
read -r -a action_args <<< "$action"
[ "${action_args[0]:-}" = tarvix ] || fail "no desktop action runs tarvix --simulate"
env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$scratch/config" \
  "$scratch/root/usr/bin/tarvix" "${action_args[@]:1}" --record "$scratch/action.txt" --count 1 \
  > /dev/null || fail "the desktop action's command line fails: $action"
[ "$(sed -n 7p "$scratch/action.txt" | tr -d '\r')" != "" ] || fail "no row from the desktop action's instrument"
appstreamcli validate --no-net --pedantic \
  "$scratch/root/usr/share/metainfo/org.example.tarvix.metainfo.xml" > "$scratch/appstream.log" ||
  { cat "$scratch/appstream.log"; fail "metainfo"; }
# No placeholder web address: the metainfo names none it cannot stand by.
! grep -E -q "https?://[^<\"]*example" \
  "$scratch/root/usr/share/metainfo/org.example.tarvix.metainfo.xml" ||
  fail "a placeholder web address in the metainfo"
man="$scratch/root/usr/share/man/man1/tarvix.1.gz"
warnings="$(gzip -dc "$man" | groff -man -ww -z 2>&1)"
[ -z "$warnings" ] || fail "man page: $warnings"
[ ! -e "${man%.gz}" ] || fail "an uncompressed man page is installed too"
# Compressed at most (gzip -9), with no file name or time stamp (-n), and whole.
changelog="$scratch/root/usr/share/doc/tarvix/changelog.gz"
python3 - "$man" "$changelog" <<'PY' || fail "compressed files"
import gzip, sys
for path in sys.argv[1:]:
    header = open(path, "rb").read(10)
    if header[:3] != b"\x1f\x8b\x08" or header[8] != 2:
        sys.exit(f"{path}: not compressed by gzip -9")
    if header[3] & 0x08 or header[4:8] != bytes(4):
        sys.exit(f"{path}: a file name or time stamp in the header")
    gzip.open(path).read()
PY
if command -v systemd-analyze > /dev/null; then
  systemd-analyze verify --man=no \
    "$scratch/root/usr/share/doc/tarvix/examples/tarvix-record.service" ||
    fail "example service"
fi

# The sample capture: the asset itself, and the installed program plays it
# back (headless, a row from its first frame).
cmp -s "$source_dir/assets/sample-capture.bin" "$scratch/root/usr/share/tarvix/sample-capture.bin" ||
  fail "the installed sample capture differs from assets/sample-capture.bin"
env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$scratch/config" \
  "$scratch/root/usr/bin/tarvix" --record "$scratch/sample.txt" --count 1 \
  --replay "$scratch/root/usr/share/tarvix/sample-capture.bin" > /dev/null ||
  fail "the installed program does not play the installed sample capture"
[ "$(sed -n 7p "$scratch/sample.txt" | tr -d '\r')" != "" ] || fail "no row from the sample capture"
icon="$scratch/root/usr/share/icons/hicolor/48x48/apps/org.example.tarvix.png"
python3 - "$icon" <<'PY' || fail "the 48x48 icon is no 48 x 48 PNG"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", data[16:24]) == (48, 48)
PY

# The package: every file of the layout, its section and computed dependencies.
(cd "$build" && cpack -G DEB -B "$scratch/package" > "$scratch/cpack.log") ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb="$(ls "$scratch"/package/tarvix_*.deb)"
contents="$(dpkg-deb -c "$deb")"
for file in "${layout[@]}"; do
  grep -q " \./$file\$" <<< "$contents" || fail "the package leaves out $file"
done
[ "$(dpkg-deb -f "$deb" Package)" = tarvix ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Section)" = electronics ] || fail "section"
[[ "$(dpkg-deb -f "$deb" Homepage)" != *example* ]] || fail "a placeholder homepage"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libftdi1-2 libqt6widgets6 libc6; do
  grep -q "$library" <<< "$depends" || fail "Depends lacks $library: $depends"
done
# The fonts the layout is drawn with, those scripts/deps.sh installs to run it.
source "$source_dir/scripts/deps.sh"
fonts=0
for font in "${TARVIX_RUN_PACKAGES[@]}"; do
  [[ $font == fonts-* ]] || continue
  fonts=$((fonts + 1))
  tr ',' '\n' <<< "$depends" | sed 's/^ *//; s/ .*//' | grep -qx "$font" ||
    fail "Depends lacks $font: $depends"
done
[ "$fonts" -gt 0 ] || fail "scripts/deps.sh names no fonts"
# The changelog is the maintainer's, a Debian changelog.
gzip -dc "$changelog" > "$scratch/changelog"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Maintainer)" = "$(dpkg-deb -f "$deb" Maintainer)" ] ||
  fail "the changelog's maintainer is not the package's"

# One version, the project's: the program, the package, the changelog's
# latest entry, the metainfo's latest release (dated as that entry) and the
# man page's header. Nothing else of the man page and metainfo changes on the
# way from assets/.
release_date="$(dpkg-parsechangelog -l "$scratch/changelog" -S Date | awk '{ print $2, $3, $4 }')"
release_date="$(date -d "$release_date" +%F)"
metainfo="$scratch/root/usr/share/metainfo/org.example.tarvix.metainfo.xml"
release="$(python3 - "$metainfo" <<'PY'
import sys, xml.etree.ElementTree as ElementTree
release = ElementTree.parse(sys.argv[1]).find("releases/release")
print(release.get("version"), release.get("date"))
PY
)"
stated="$("$scratch/root/usr/bin/tarvix" --version)"
[ "$stated" = "tarvix $version" ] || fail "tarvix --version: $stated, not $version"
stated="$(dpkg-deb -f "$deb" Version)"
[ "$stated" = "$version" ] || fail "the package's version: $stated, not $version"
stated="$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)"
[ "$stated" = "$version" ] || fail "the changelog's latest entry: $stated, not $version"
[ "$release" = "$version $release_date" ] ||
  fail "the metainfo's latest release: $release, not $version $release_date"
stated="$(gzip -dc "$man" | sed -n '1s/^\.TH TARVIX 1 "[^"]*" "\([^"]*\)".*/\1/p')"
[ "$stated" = "Tarvix $version" ] || fail "the man page's header: '$stated', not Tarvix $version"
substitute() { sed "s/@PROJECT_VERSION@/$version/g; s/@TARVIX_RELEASE_DATE@/$release_date/g" "$1"; }
cmp -s <(substitute "$source_dir/assets/tarvix.1") <(gzip -dc "$man") ||
  fail "the installed man page is not assets/tarvix.1 with the version"
cmp -s <(substitute "$source_dir/assets/org.example.tarvix.metainfo.xml") "$metainfo" ||
  fail "the installed metainfo is not assets/org.example.tarvix.metainfo.xml with the version"
echo "installed layout, validators and package: ok"

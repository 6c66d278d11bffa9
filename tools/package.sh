#!/usr/bin/env bash
# Builds the Debian package of Vantu into OUTDIR: vantu_VERSION_ARCH.deb with
# /usr/bin/vantu, its SANE helper /usr/bin/vantu-sane and its manual page (/usr/share/man/man1/vantu.1.gz).
# The program is a Release build in build-package/, or in the build directory
# $VANTU_PACKAGE_BUILD_DIR names (made a Release build if it is not).
# Depends is computed from the binaries by dpkg-shlibdeps (every shared library
# they link, the helper's libsane included), plus SDL2's library, which the
# program loads when it opens a window (it does not link it), and unifont, whose
# glyphs the screen is drawn with. Prints the path of the package. Usage: tools/package.sh OUTDIR
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: tools/package.sh OUTDIR" >&2
  exit 2
fi
mkdir -p "$1"
out="$(cd "$1" && pwd)"
cd "$(dirname "$0")/.."
build="${VANTU_PACKAGE_BUILD_DIR:-build-package}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target vantu vantu-sane >&2

version="$(sed -n 's/^project(vantu VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
arch="$(dpkg --print-architecture)"
if [ -z "$version" ]; then
  echo "tools/package.sh: no version in CMakeLists.txt" >&2
  exit 1
fi

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
root="$stage/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >/dev/null
# Debian keeps manual pages compressed.
gzip -9n "$root/usr/share/man/man1/vantu.1"

# The package's version: the program's, with the Debian revision 1.
package_version="$version-1"
maintainer="${VANTU_MAINTAINER:-The Vantu developers <vantu@vantu.invalid>}"
doc="$root/usr/share/doc/vantu"
mkdir -p "$doc"
install -m 0644 docs/copyright "$doc/copyright"
# Dated by the last commit, so the same sources give the same changelog.
date="$(git log -1 --format=%aD 2>/dev/null || true)"
[ -n "$date" ] || date="$(date -R)"
cat >"$doc/changelog.Debian" <<EOF
vantu ($package_version) unstable; urgency=medium

  * Vantu $version, packaged from its sources with tools/package.sh.

 -- $maintainer  $date
EOF
gzip -9n "$doc/changelog.Debian"

# dpkg-shlibdeps reads the source package's control file from ./debian.
mkdir -p "$stage/debian"
printf 'Source: vantu\n\nPackage: vantu\nArchitecture: any\n' >"$stage/debian/control"
shlibs="$(cd "$stage" && dpkg-shlibdeps -O -e root/usr/bin/vantu -e root/usr/bin/vantu-sane 2>/dev/null)"
depends="${shlibs#shlibs:Depends=}"
if [ -z "$depends" ] || [ "$depends" = "$shlibs" ]; then
  echo "tools/package.sh: dpkg-shlibdeps found no dependencies" >&2
  exit 1
fi

mkdir -p "$root/DEBIAN"
cat >"$root/DEBIAN/control" <<EOF
Package: vantu
Version: $package_version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends, libsdl2-2.0-0, unifont
Section: graphics
Priority: optional
Description: scanning tool for the JX-100 colour scanner
 Vantu drives a JX-100 colour scanner, made for NEC PC-98 computers, on a
 virtual PC-98 with a model of the scanner and its interface card. The area
 to scan is framed on a preview of the whole bed; the scan is written as a
 BMP file or a raw RGB/Q0 file with a FAL header. The scanner's bed can be a
 built-in test chart, a picture file or any scanner that SANE drives.
EOF

deb="$out/vantu_${package_version}_${arch}.deb"
dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
echo "$deb"

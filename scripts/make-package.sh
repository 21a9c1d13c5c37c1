#!/usr/bin/env bash
# Builds the Debian package of an already built tree: velmaris_VERSION_ARCH.deb
# in the build folder. Its dependencies are the libraries the executable and
# the desktop module link against, as dpkg-shlibdeps finds them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
maintainer=${VELMARIS_MAINTAINER:-velmaris project <velmaris@localhost>}
version=$(sed -n 's/^project(velmaris VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/root

DESTDIR=$stage cmake --install "$build" --prefix /usr --strip >/dev/null
mkdir -p "$stage/usr/share/doc/velmaris"
cp README.md "$stage/usr/share/doc/velmaris/README.md"

# dpkg-shlibdeps reads the source package's control file from debian/.
mkdir -p "$work/debian"
printf 'Source: velmaris\n\nPackage: velmaris\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -e root/usr/lib/velmaris/velmaris -e root/usr/lib/velmaris/libvelmaris_desktop.so 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "make-package: no library dependencies found" >&2; exit 1; }

mkdir -p "$stage/DEBIAN"
cat >"$stage/DEBIAN/control" <<CONTROL
Package: velmaris
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Recommends: git
Section: utils
Priority: optional
Description: comparison tool that keeps what it compares on the machine
 velmaris compares texts and code, very large text files, folders,
 spreadsheets, documents, JSON and YAML, shows patches and gives a
 read-only view of a local git repository. Its interface is Japanese.
CONTROL
out="$build/velmaris_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$out" >/dev/null
echo "$out"

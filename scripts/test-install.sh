#!/usr/bin/env bash
# Installation as a user gets it: `make install DESTDIR=…` and the Debian
# package (contents, dependencies, an install into a temporary root), each
# followed by running the installed program.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
version=$(sed -n 's/^project(velmaris VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  local what=$1
  shift
  if "$@" >"$work/out" 2>&1; then echo "ok: $what"; else echo "FAILED: $what"; sed 's/^/    /' "$work/out"; failures=$((failures + 1)); fi
}
installed_tree() {
  local root=$1 prefix=$2
  check "$root: the link on the search path runs the installed program" \
    bash -c "[ \"\$('$root$prefix/bin/velmaris' --version)\" = 'velmaris $version' ]"
  check "$root: help without a display" bash -c "env -u DISPLAY -u WAYLAND_DISPLAY '$root$prefix/bin/velmaris' --help | grep -q -- --wait"
  check "$root: the module beside the executable" test -f "$root$prefix/lib/velmaris/libvelmaris_desktop.so"
  printf 'a\nb\n' >"$work/l.txt"
  printf 'a\nc\n' >"$work/r.txt"
  check "$root: velmaris compare" bash -c "'$root$prefix/bin/velmaris' compare '$work/l.txt' '$work/r.txt' | grep -qx '+c'"
  local entry=$root$prefix/share/applications/jp.torvanell.velmaris.desktop
  check "$root: desktop entry with its command, icon and types" \
    bash -c "grep -qx 'Exec=velmaris %F' '$entry' && grep -qx 'Icon=jp.torvanell.velmaris' '$entry' && grep -q '^MimeType=.*text/plain;.*text/x-patch;.*text/x-diff;' '$entry'"
  if command -v desktop-file-validate >/dev/null; then check "$root: desktop entry is valid" desktop-file-validate "$entry"; fi
  for size in 32x32 128x128 256x256; do
    check "$root: icon $size" bash -c "file '$root$prefix/share/icons/hicolor/$size/apps/jp.torvanell.velmaris.png' | grep -q '${size/x/ x },'"
  done
  check "$root: manual page" bash -c "zcat '$root$prefix/share/man/man1/velmaris.1.gz' | grep -q '^.TH VELMARIS 1 .*velmaris $version'"
  if command -v groff >/dev/null; then
    check "$root: manual page renders" bash -c "zcat '$root$prefix/share/man/man1/velmaris.1.gz' | groff -k -man -Tutf8 -z 2>&1 | (! grep .)"
  fi
}

# make install with a prefix and a staging folder.
make --no-print-directory install BUILD="$build" DESTDIR="$work/stage" PREFIX=/opt/velmaris >/dev/null
installed_tree "$work/stage" /opt/velmaris

# The Debian package.
deb=$(scripts/make-package.sh "$build")
check "package information" bash -c "dpkg-deb -I '$deb' >'$work/info' && grep -qx ' Package: velmaris' '$work/info' && grep -qx ' Version: $version' '$work/info'"
check "package dependencies name the GUI libraries" \
  bash -c "dpkg-deb -f '$deb' Depends | grep -q 'libwebkit2gtk-4.1-0' && dpkg-deb -f '$deb' Depends | grep -q 'libgtk-3-0' && dpkg-deb -f '$deb' Depends | grep -q 'libbrotli'"
check "package contents" bash -c "dpkg-deb -c '$deb' | awk '{print \$6}' >'$work/contents' &&
  for f in ./usr/bin/velmaris ./usr/lib/velmaris/velmaris ./usr/lib/velmaris/libvelmaris_desktop.so \
    ./usr/share/applications/jp.torvanell.velmaris.desktop ./usr/share/man/man1/velmaris.1.gz \
    ./usr/share/icons/hicolor/128x128/apps/jp.torvanell.velmaris.png; do grep -qx \"\$f\" '$work/contents' || { echo missing \$f; exit 1; }; done"
check "package files belong to root" bash -c "dpkg-deb -c '$deb' | awk '{print \$2}' | sort -u | grep -qx 'root/root'"
check "apt can satisfy the dependencies on this system" apt-get install --simulate -qq "./$deb"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# A bare root has none of the dependencies; their presence was checked above.
check "installs into a temporary root" dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb"
installed_tree "$root" /usr

echo "installation checks: $failures failed"
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# Installs what building and testing velmaris needs on Debian: missing system
# packages through apt-get, the interface's packages through npm ci.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git patch diffutils rsync time xz-utils file groff-base desktop-file-utils
  libwebkit2gtk-4.1-dev libgtk-3-dev webkit2gtk-driver xvfb xauth dbus-x11 x11-utils
  libbrotli-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev libxxhash-dev
  chromium fonts-noto-cjk fonts-noto-color-emoji
  libcurl4-openssl-dev libsodium-dev minisign python3 openssl qpdf
)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm ci only when the lock changed since the last install.
stamp=ui/node_modules/.velmaris-lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
  (cd ui && npm ci --no-audit --no-fund --loglevel=error)
  cp ui/package-lock.json "$stamp"
fi

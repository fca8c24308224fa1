#!/usr/bin/env bash
# Installs the Debian packages Trawler needs (only those missing), then
# configures and builds it in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ make
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins qt6-image-formats-plugins qt6-translations-l10n
  shared-mime-info breeze-icon-theme fonts-ipafont-gothic
  libgtest-dev libgmock-dev libbenchmark-dev libuchardet-dev pkgconf
  libpoppler-cpp-dev poppler-data libsqlite3-dev libzstd-dev
  xvfb xauth xdg-utils dbus openbox xdotool imagemagick
  clang-14 libclang-rt-14-dev clang-format
  libzip-dev libexpat1-dev
  appstream desktop-file-utils lintian dpkg-dev file man-db
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)"

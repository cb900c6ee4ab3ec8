#!/usr/bin/env bash
# Installs what building and testing Quorvin needs (Debian 12), then configures
# and builds it in ./build. Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-webengine-dev qt6-multimedia-dev libxkbcommon-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth sox gpsbabel libimage-exiftool-perl libxml2-utils time
    shared-mime-info xdg-utils desktop-file-utils
    qt6-svg-dev bootstrap-icons
    libminizip-dev zlib1g-dev libxlsxwriter-dev libgsf-1-dev
    python3-xlrd gnumeric
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_type="${QUORVIN_BUILD_TYPE:-RelWithDebInfo}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build build -j "$(nproc)"

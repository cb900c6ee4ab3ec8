#!/usr/bin/env bash
# Installs what building and testing Quorvin needs (Debian 12), then configures
# and builds it in ./build. Safe to run again: it installs only what is missing.
#
#   CC, CXX             the compilers of a new build folder (CC=clang CXX=clang++)
#   QUORVIN_BUILD_DIR   the build folder (default build)
#   QUORVIN_BUILD_TYPE  the build type of a new build folder (default RelWithDebInfo)
#   CMAKE_BUILD_PARALLEL_LEVEL  parallel jobs (default: one per processor)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${QUORVIN_BUILD_DIR:-build}"

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-webengine-dev qt6-multimedia-dev libxkbcommon-dev libxcb1-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth openbox sox gpsbabel libimage-exiftool-perl libxml2-utils time
    shared-mime-info xdg-utils desktop-file-utils
    qt6-svg-dev bootstrap-icons
    libminizip-dev zlib1g-dev libxlsxwriter-dev libgsf-1-dev
    python3-xlrd gnumeric
)
case "${CC:-}${CXX:-}" in *clang*) packages+=(clang) ;; esac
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

# CMake reads CC and CXX only when it first configures a folder: a folder set
# up with another compiler is not silently kept.
if [ -n "${CXX:-}" ] && [ -f "$build_dir/CMakeCache.txt" ]; then
    cached="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build_dir/CMakeCache.txt")"
    wanted="$(command -v "$CXX" || echo "$CXX")"
    if [ "$(readlink -f "$cached")" != "$(readlink -f "$wanted")" ]; then
        echo "$build_dir was configured with $cached, not $CXX;" \
             "choose another folder with QUORVIN_BUILD_DIR (build-clang, say)." >&2
        exit 1
    fi
fi

build_type="${QUORVIN_BUILD_TYPE:-RelWithDebInfo}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

#!/bin/sh
# Installs the Debian packages the build, the game and the tests need.
# Idempotent: apt is only called for packages that are missing.
# Usage: tools/deps.sh [run|test]
set -e
RUN_PKGS="cmake ninja-build g++ pkg-config libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri \
libstb-dev libpng-dev libjpeg62-turbo-dev liblua5.1-0-dev libopenal-dev libvorbis-dev libogg-dev"
TEST_PKGS="zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xdotool x11-apps \
imagemagick ccache python3-pil fonts-dejavu-core espeak-ng sox"

pkgs="$RUN_PKGS"
[ "$1" = "test" ] && pkgs="$RUN_PKGS $TEST_PKGS"

missing=""
for p in $pkgs; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || true
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing

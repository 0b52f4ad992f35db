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

# Another install may hold the package manager's locks, as the automatic updates of a freshly
# started machine do: wait for it, saying so, rather than fail at once. apt waits for the dpkg lock
# itself as well; its package lists lock it does not wait for.
LOCK_WAIT=${DEPS_LOCK_WAIT:-1800}
LOCKS="/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock"

# True when some process holds a lock on one of the files (as /proc/locks names them: device
# major and minor in hex, inode), which needs no privileges to see.
locked() {
    for f in $LOCKS; do
        [ -e "$f" ] || continue
        id=$(stat -c '%Hd %Ld %i' "$f") || continue
        # shellcheck disable=SC2086
        key=$(printf '%02x:%02x:%s' $id)
        grep -q " $key " /proc/locks 2>/dev/null && return 0
    done
    return 1
}

waited=0
while locked && [ "$waited" -lt "$LOCK_WAIT" ]; do
    [ "$waited" -eq 0 ] && echo "Another package install holds the package manager's lock: waiting for it to finish (up to ${LOCK_WAIT} s)..."
    sleep 1
    waited=$((waited + 1))
done
[ "$waited" -gt 0 ] && echo "Waited ${waited} s for the package manager."

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
APT="apt-get -o DPkg::Lock::Timeout=$LOCK_WAIT"
# shellcheck disable=SC2086
$SUDO $APT update -qq || true
# shellcheck disable=SC2086
$SUDO $APT install -y -qq --no-install-recommends $missing

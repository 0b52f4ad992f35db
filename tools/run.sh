#!/bin/sh
# Builds the game and starts it.
set -e
cd "$(dirname "$0")/.."
tools/deps.sh run
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target MyGame
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ] && [ "${SDL_VIDEODRIVER:-}" != "offscreen" ]; then
    echo "No display: set DISPLAY to an X server (for example run under xvfb-run) to play." >&2
    exit 1
fi
exec "$BUILD/bin/MyGame" "$@"

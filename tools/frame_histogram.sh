#!/bin/sh
# Frame times of the game on its full play board (two heads, 1,100 trail pieces, items,
# portals, particles; the match running) as a player gets them: the real game in a window on a
# private Xvfb server, every frame presented, llvmpipe with its default threads. Prints a
# histogram of the time from a frame's start to the end of its presentation and the share of
# frames under 16.7 ms. A benchmark, not a test: note how busy the machine was (uptime).
#
#   tools/frame_histogram.sh [FRAMES]      (default 600, ten seconds at 60 fps)
set -e
cd "$(dirname "$0")/.."
tools/deps.sh test
BUILD=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "${JOBS:-4}" --target bench_playboard
uptime
tools/with-xvfb.sh "$BUILD/bench/bench_playboard" --histogram "${1:-600}"

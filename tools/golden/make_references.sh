#!/bin/sh
# Renders the golden-image test's reference pictures (tests/game/golden/reference/*.png).
#
#   tools/golden/make_references.sh [SOURCE_TREE]
#
# SOURCE_TREE (default: this repository) is the tree whose pixels become the references: its
# test_game_golden is built (Release, in SOURCE_TREE/build-golden) and run on a private Xvfb
# server with GOLDEN_WRITE pointing at this repository's reference folder, so that the test
# writes its frames instead of comparing them.
#
# The first references were rendered from main at 5888d69 with only the test and its two
# freezing hooks added (Math::FixRandomSeed, Plaxen::Game::SetFixedFrameTime), which change no
# pixel, before any of the frame-speed work. When a picture legitimately changes (new fonts, new
# art, a deliberate change of what a scene shows), check the new frames by eye against the old
# (the test writes NAME.actual.png and NAME.difference.png into GOLDEN_OUT on a mismatch), then
# run this script on the tree that shows the wanted pictures and commit the images with the
# change that made them.
set -e
here=$(cd "$(dirname "$0")/../.." && pwd)
tree=$(cd "${1:-$here}" && pwd)
out="$here/tests/game/golden/reference"
build="$tree/build-golden"
"$here/tools/deps.sh" test
mkdir -p "$out"
cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=ON >/dev/null
cmake --build "$build" -j "${JOBS:-4}" --target test_game_golden
GOLDEN_WRITE="$out" "$here/tools/with-xvfb.sh" "$build/tests/test_game_golden"
echo "references in $out:"
ls -l "$out"

#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Redraws assets/phicon.gif and assets/T5LogoPowerhold.PNG (needs a configured build).
set -eu
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
cmake --build "$build_dir" --target powerhold_drawassets
QT_QPA_PLATFORM=offscreen "$build_dir/powerhold_drawassets" assets
convert assets/phicon.png -background none assets/phicon.gif
rm assets/phicon.png

#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds Powerhold into ${BUILD_DIR:-build}: the targets named as arguments, or
# everything (the tests included) without any.
# POWERHOLD_SANITIZE=address,undefined (or thread) builds with those sanitizers.
set -eu
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
# Named targets need no test: leaving the tests out of the configuration spares what only they
# need (umockdev, Qt Test), which tools/install-deps.sh run does not install.
testing=ON
[ $# -eq 0 ] || testing=OFF
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
    -DBUILD_TESTING=$testing -DPOWERHOLD_SANITIZE="${POWERHOLD_SANITIZE:-}" >/dev/null
if [ $# -eq 0 ]; then
    cmake --build "$build_dir" -j2
else
    cmake --build "$build_dir" -j2 --target "$@"
fi

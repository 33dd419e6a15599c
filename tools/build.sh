#!/bin/sh
# Configures and builds Powerhold into ${BUILD_DIR:-build}.
# POWERHOLD_SANITIZE=address,undefined (or thread) builds with those sanitizers.
set -eu
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
    -DPOWERHOLD_SANITIZE="${POWERHOLD_SANITIZE:-}" >/dev/null
cmake --build "$build_dir" -j2

#!/bin/sh
# Configures and builds Powerhold into ${BUILD_DIR:-build}: the targets named as arguments, or
# everything (the tests included) without any.
# POWERHOLD_SANITIZE=address,undefined (or thread) builds with those sanitizers.
set -eu
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
    -DPOWERHOLD_SANITIZE="${POWERHOLD_SANITIZE:-}" >/dev/null
if [ $# -eq 0 ]; then
    cmake --build "$build_dir" -j2
else
    cmake --build "$build_dir" -j2 --target "$@"
fi

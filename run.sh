#!/bin/sh
# Installs what is missing, builds Powerhold and starts it. Arguments go to the program
# (for example -d for the debug log).
set -eu
cd "$(dirname "$0")"
tools/install-deps.sh
tools/build.sh
build_dir=${BUILD_DIR:-build}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: to try Powerhold anyway, run: xvfb-run -a ./run.sh $*"
    exit 1
fi
# The program reads its icon and logo from the current directory.
cd "$build_dir"
exec ./powerhold "$@"

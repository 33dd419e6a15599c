#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Powerhold and starts it. Arguments go to the program
# (for example -d for the debug log, --monitor sim for the simulated rower).
set -eu
cd "$(dirname "$0")"

# Before anything is installed or built: without a display the program cannot start. Qt's
# -platform on the command line (offscreen, say) needs none.
case " $* " in
*" -platform "* | *" --platform "*) ;;
*)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        echo "No display found: to try Powerhold anyway, run: xvfb-run -a ./run.sh $*"
        exit 1
    fi
    ;;
esac

# Only what running needs: the program and the monitor emulator, not the tests.
tools/install-deps.sh run
tools/build.sh powerhold powerhold-emulator
build_dir=${BUILD_DIR:-build}
# From the build folder, where the README's examples start it.
cd "$build_dir"
exec ./powerhold "$@"

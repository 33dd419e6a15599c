#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Powerhold with its tests and runs every test but those that
# need the test guest's real kernel (label vm: tests/vm/run.sh runs them).
# Extra arguments go to ctest (for example -L e2e or -R wattmeter).
set -eu
cd "$(dirname "$0")"
tools/install-deps.sh
tools/build.sh
cd "${BUILD_DIR:-build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 -LE vm "$@"

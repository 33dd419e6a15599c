#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Powerhold and packs it as a Debian package in
# ${BUILD_DIR:-build}; prints the package's path last.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
cd "${BUILD_DIR:-build}"
rm -f powerhold_*.deb
cpack -G DEB >/dev/null
ls "$PWD"/powerhold_*.deb

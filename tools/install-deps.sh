#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages that Powerhold needs for what is named: run (building and
# running the program), test (that, and what the tests, the package check and the end-to-end
# runs need), fuzz (clang and libFuzzer for tools/fuzz.sh) or bench (Google Benchmark and
# valgrind for the benchmarks and tools/countinstructions.sh). Without a name: test.
# Only missing packages are installed; sudo is used when not run as root.
set -eu

RUN_PACKAGES="build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
libgl-dev libhidapi-dev qt6-connectivity-dev fonts-liberation fonts-league-spartan"
# umockdev and its library serve the USB tests, which put a monitor on its test bed;
# dbus-daemon and python3-dbusmock play BlueZ for the Bluetooth tests; openbox places windows
# as a desktop does for the end-to-end runs that check placement.
TEST_PACKAGES="$RUN_PACKAGES umockdev libumockdev-dev dbus-daemon python3-dbusmock xvfb xauth
xdotool x11-apps x11-utils imagemagick openbox dpkg-dev desktop-file-utils"
FUZZ_PACKAGES="build-essential cmake clang libclang-rt-14-dev"
BENCH_PACKAGES="libbenchmark-dev valgrind"

packages=""
for set in ${*:-test}; do
    case $set in
    run) packages="$packages $RUN_PACKAGES" ;;
    test) packages="$packages $TEST_PACKAGES" ;;
    fuzz) packages="$packages $FUZZ_PACKAGES" ;;
    bench) packages="$packages $BENCH_PACKAGES" ;;
    *)
        echo "usage: tools/install-deps.sh [run | test | fuzz | bench]..." >&2
        exit 2
        ;;
    esac
done

missing=""
for package in $packages; do
    case " $missing " in *" $package "*) continue ;; esac
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=""
else
    sudo="sudo"
fi
echo "Installing:$missing"
$sudo apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing

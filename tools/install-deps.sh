#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages that Powerhold needs for what is named: run (building and
# running the program), test (that, and what the tests and the end-to-end runs need), package
# (what tools/package-test.sh needs besides the Build-Depends that apt-get build-dep installs),
# fuzz (clang and libFuzzer for tools/fuzz.sh), bench (Google Benchmark for the benchmarks) or
# vm (what tests/vm/run.sh needs for the test guest besides test). Without a name: test.
# Only missing packages are installed; sudo is used when not run as root.
set -eu

# qt6-tools-dev and qt6-l10n-tools build the translations; qt6-translations-l10n holds Qt's own,
# for its file dialog and message boxes.
RUN_PACKAGES="build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
libgl-dev libudev-dev libxcb1-dev qt6-connectivity-dev fonts-liberation fonts-league-spartan
qt6-tools-dev qt6-l10n-tools qt6-translations-l10n"
# umockdev and its library serve the USB tests, which put a monitor on its test bed;
# dbus-daemon and python3-dbusmock play BlueZ for the Bluetooth tests; openbox places windows
# as a desktop does for the end-to-end runs that check placement; at-spi2-core and
# python3-pyatspi read the program's accessibility tree as a screen reader does, on X11 and on
# weston's headless Wayland desktop (with qt6-wayland).
TEST_PACKAGES="$RUN_PACKAGES umockdev libumockdev-dev dbus-daemon python3-dbusmock xvfb xauth
xdotool x11-apps x11-utils imagemagick openbox dpkg-dev desktop-file-utils at-spi2-core
python3-pyatspi weston qt6-wayland"
# debhelper builds the package, lintian and appstreamcli judge it; weston's headless backend
# with qt6-wayland plays a Wayland desktop, where at-spi2-core and python3-pyatspi drive the
# program through its accessibility tree on a private session bus.
PACKAGE_PACKAGES="dpkg-dev debhelper devscripts lintian appstream desktop-file-utils man-db
xvfb xauth xdotool x11-apps x11-utils imagemagick openbox weston qt6-wayland xxd at-spi2-core
python3-pyatspi dbus-daemon"
FUZZ_PACKAGES="build-essential cmake clang libclang-rt-14-dev"
BENCH_PACKAGES="libbenchmark-dev"
# The test guest: QEMU, the kernel it boots, busybox for its initramfs, and what runs inside it
# from the host's root: udevd, bluetoothd with btvirt's virtual controllers, and python3-dbus
# with python3-gi for the Bluetooth rower that serves GATT there.
VM_PACKAGES="qemu-system-x86 linux-image-amd64 busybox-static cpio kmod udev bluez
bluez-test-tools dbus-daemon python3-dbus python3-gi"

packages=""
for set in ${*:-test}; do
    case $set in
    run) packages="$packages $RUN_PACKAGES" ;;
    test) packages="$packages $TEST_PACKAGES" ;;
    package) packages="$packages $PACKAGE_PACKAGES" ;;
    fuzz) packages="$packages $FUZZ_PACKAGES" ;;
    bench) packages="$packages $BENCH_PACKAGES" ;;
    vm) packages="$packages $VM_PACKAGES" ;;
    *)
        echo "usage: tools/install-deps.sh [run | test | package | fuzz | bench | vm]..." >&2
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
# The test guest boots its kernel with an initramfs of its own: the kernel package's own initrd,
# which takes minutes to build, is left out (INITRD=No) when the guest's set is what is installed.
initrd=""
case " $* " in *" vm "*) initrd="INITRD=No" ;; esac
echo "Installing:$missing"
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive $initrd \
    apt-get install -y -qq --no-install-recommends $missing

#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs tests inside a virtual machine with a real kernel, udevd and bluetoothd: QEMU in pure
# emulation (no /dev/kvm needed) boots the installed Debian kernel with a busybox initramfs,
# the host's root shared read-only and the build folder read-write, and guest.sh runs CTest there
# on the host's build as it is. Ends with the tests' exit status (1 when the guest left none).
# The console, with CTest's output, is also kept in the build folder's vm/console.log.
#
# usage: tests/vm/run.sh [CTEST_ARGUMENT...]   (default: -L vm --repeat until-pass:2)
#        tests/vm/run.sh --command 'SHELL COMMAND'   (run in the guest instead of CTest)
# BUILD_DIR names the build folder (default: build); VM_TIMEOUT the most seconds the guest may
# take (default: 2400); VM_MEMORY its memory (default: 2G).
set -eu
here=$(dirname "$(readlink -f "$0")")
build=$(readlink -f "${BUILD_DIR:-$here/../../build}")
[ -f "$build/CTestTestfile.cmake" ] || { echo "run.sh: no build in $build (tools/build.sh)" >&2; exit 1; }
# The emulated machine's timing is the host's load, which no test controls: a test that fails
# there runs once more, and both runs' output stays in the console.
[ $# -gt 0 ] || set -- -L vm --repeat until-pass:2
case "$build" in *" "*) echo "run.sh: the build folder's path may hold no space" >&2; exit 1 ;; esac

kernel=$(ls -v /boot/vmlinuz-* 2>/dev/null | tail -n 1)
[ -n "$kernel" ] || { echo "run.sh: no kernel in /boot (tools/install-deps.sh vm)" >&2; exit 1; }
version=${kernel#/boot/vmlinuz-}
[ -d "/lib/modules/$version" ] || { echo "run.sh: no modules for $version" >&2; exit 1; }

state="$build/vm"
mkdir -p "$state"
initramfs="$state/initramfs-$version.cpio.gz"
if [ ! -s "$initramfs" ] || [ "$here/initramfs.sh" -nt "$initramfs" ]; then
    "$here/initramfs.sh" "$version" "$initramfs"
fi
echo "$@" >"$state/request"
rm -f "$state/status"

# Nice, so that the emulation does not starve other work on the machine; the hard timeout ends a
# guest that hangs, and -no-reboot with panic=-1 ends QEMU when the guest's first process dies.
started=$(date +%s)
nice -n 10 timeout --kill-after=30 "${VM_TIMEOUT:-2400}" qemu-system-x86_64 \
    -accel tcg -machine q35 -cpu max -m "${VM_MEMORY:-2G}" -smp 1 \
    -nodefaults -no-reboot -display none -serial stdio -monitor none \
    -kernel "$kernel" -initrd "$initramfs" \
    -append "console=ttyS0 panic=-1 quiet loglevel=3 powerhold.guest=$here/guest.sh powerhold.build=$build" \
    -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
    -fsdev local,id=build,path="$build",security_model=none,multidevs=remap \
    -device virtio-9p-pci,fsdev=build,mount_tag=build \
    -device virtio-rng-pci \
    </dev/null 2>&1 | tee "$state/console.log" || true
echo "run.sh: the guest ran $(($(date +%s) - started)) s"
if [ ! -s "$state/status" ]; then
    echo "run.sh: the guest left no exit status (see $state/console.log)" >&2
    exit 1
fi
exit "$(cat "$state/status")"

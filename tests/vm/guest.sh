#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The test guest's first process once its root is the host's (read-only, with tmpfs on /tmp,
# /run and /var, and the build folder writable): loads the kernel's modules for uhid and virtual
# Bluetooth controllers, starts udevd with the package's rule, two virtual controllers, the system
# bus and bluetoothd, waits until both controllers are on there, runs the CTest arguments that
# run.sh left in the build folder's vm/request (or the shell command after --command there),
# writes their exit status to vm/status and powers the guest off. Nothing is installed: every
# program comes from the host's root and the host's build.
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH
for word in $(cat /proc/cmdline); do
    case $word in
    powerhold.build=*) build=${word#*=} ;;
    esac
done
here=$(dirname "$(readlink -f "$0")")
source_dir=$(cd "$here/../.." && pwd)
status_file="$build/vm/status"

# A line on the console, with the seconds since the kernel started.
say() {
    echo "guest: $(cut -d' ' -f1 /proc/uptime) s: $*"
}

power_off() {
    sync
    umount "$build" 2>/dev/null
    busybox poweroff -f
}

mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
busybox hostname powerhold-guest
ip link set lo up

say "root mounted"
modprobe -a uhid hci_vhci hid-generic virtio_rng || say "cannot load the kernel's modules"

. "$here/await.sh"

# udevd with the package's rule, powerhold-hid-id taken from the host's build. Only the
# subsystems of the tests' devices are announced again: with every device, each PCI and platform
# device had udevd look for its module over the shared root, which took a minute under load.
mkdir -p /run/udev/rules.d
sed "s|/lib/udev/powerhold-hid-id|$build/powerhold-hid-id|" "$source_dir/debian/powerhold.udev" \
    >/run/udev/rules.d/60-powerhold.rules
/lib/systemd/systemd-udevd --daemon
udevadm trigger --action=add --subsystem-match=misc --subsystem-match=hid \
    --subsystem-match=hidraw --subsystem-match=input --subsystem-match=bluetooth
if udevadm settle --timeout=300; then
    say "udevd has settled"
else
    say "udevd has not settled within 300 s"
fi

# Two virtual controllers (btvirt), then the system bus and bluetoothd. The kernel sets a
# controller up with commands that it gives 2 s each, which btvirt can miss on a guest that is
# busy starting bluetoothd too: the controllers come first, on a quiet guest. The first set-up
# after boot still misses its reset as a rule (the kernel lists that controller, but it never
# comes up): the kernel's word on a failed command starts btvirt again at once.
controllers_up() {
    btmgmt info 2>/dev/null | sed -n 's/^\(hci[0-9]*\):.*/\1/p'
}
two_controllers_up() {
    up=$(controllers_up)
    [ "$(echo "$up" | grep -c hci)" -ge 2 ]
}
setup_failed() {
    dmesg | sed -n "$((kernel_lines + 1)),\$p" | grep -q 'hci[0-9]*: Opcode .* failed'
}
up_or_failed() {
    two_controllers_up || setup_failed
}
up=""
for attempt in $(seq 1 10); do
    kernel_lines=$(dmesg | wc -l)
    btvirt -l2 >/tmp/btvirt.log 2>&1 &
    btvirt_pid=$!
    await 120 up_or_failed || true
    two_controllers_up && break
    say "btvirt brought up only '$up' (attempt $attempt), starting it again"
    kill "$btvirt_pid"
    wait "$btvirt_pid" 2>/dev/null
    # Its controllers go with it; the next ones take their numbers again.
    await 30 sh -c '! ls /sys/class/bluetooth/hci* >/dev/null 2>&1'
done
say "Bluetooth controllers set up:" $up

mkdir -p /run/dbus /var/lib/dbus /var/lib/bluetooth
[ -s /etc/machine-id ] || dbus-uuidgen --ensure=/var/lib/dbus/machine-id
dbus-daemon --system --fork
/usr/libexec/bluetooth/bluetoothd -n >/tmp/bluetoothd.log 2>&1 &
# bluetoothd switches every controller on (AutoEnable); the tests need them on, on its bus.
powered() { # CONTROLLER
    busctl get-property org.bluez "/org/bluez/$1" org.bluez.Adapter1 Powered 2>/dev/null \
        | grep -q true
}
all_powered() {
    for controller in $up; do
        powered "$controller" || return 1
    done
}
if ! await 180 all_powered; then
    for controller in $up; do
        powered "$controller" || btmgmt --index "${controller#hci}" power on
    done
    await 60 all_powered || say "not every controller is on: $(btmgmt info 2>&1)"
fi
# Qt takes the controller whose object path comes first; the tests' rowers go on the other.
POWERHOLD_VM_ROWER_ADAPTER=$(echo "$up" | sort | tail -n 1)
export POWERHOLD_VM_ROWER_ADAPTER
say "services up; Bluetooth controllers on:" $up

# The tests: the guest's own home, as the host's is read-only here.
mkdir -p /tmp/home
HOME=/tmp/home
POWERHOLD_VM_GUEST=1
export HOME POWERHOLD_VM_GUEST
status=1
if cd "$build"; then
    request=$(cat "$build/vm/request")
    case $request in
    "--command "*)
        sh -c "${request#--command }"
        status=$?
        ;;
    *)
        # shellcheck disable=SC2086
        QT_QPA_PLATFORM=offscreen ctest --output-on-failure $request
        status=$?
        ;;
    esac
fi
say "tests ended with status $status"
echo "$status" >"$status_file"
power_off

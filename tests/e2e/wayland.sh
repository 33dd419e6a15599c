#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays one challenge against the virtual erg on a Wayland desktop: weston's headless backend
# with the pixman renderer, the program on Qt's wayland platform. Weston headless takes no
# synthetic input, so wayland.py drives the program through its accessibility tree (AT-SPI, on
# a private session bus), and checks there where the start panel stands and what a screen
# reader reads; weston's screenshooter (allowed by --debug) takes the pictures, which land in
# the output folder as wayland-panel.png and wayland-challenge.png. Ends with a failure, never silently:
# status 77 (skipped) only when a tool that it needs is not installed.
#
# usage: wayland.sh POWERHOLD_BINARY OUTPUT_FOLDER
set -eu

here=$(dirname "$(readlink -f "$0")")
binary=$(readlink -f "$1")
out=$(mkdir -p "$2" && readlink -f "$2")
rm -f "$out"/wayland-*.png "$out"/wayland-*.log

for tool in weston weston-screenshooter dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done
/usr/bin/python3 -c "import pyatspi" 2>/dev/null ||
    { echo "SKIP: python3-pyatspi is not installed" >&2; exit 77; }

fail() {
    echo "FAIL: $*" >&2
    for log in "$out"/wayland-*.log; do
        [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

runtime=$(mktemp -d)
chmod 700 "$runtime"
weston_pid=""
trap '[ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null; rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=powerhold-e2e
unset DISPLAY
weston --backend=headless-backend.so --use-pixman --socket="$WAYLAND_DISPLAY" --width=1280 \
    --height=800 --idle-time=0 --debug >"$out/wayland-weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 1 50); do
    [ -S "$runtime/$WAYLAND_DISPLAY" ] && break
    sleep 0.2
done
[ -S "$runtime/$WAYLAND_DISPLAY" ] || fail "weston did not start"

# On a private session bus: the accessibility bus first, so that the program joins it at start.
cat >"$runtime/play.sh" <<PLAY
/usr/libexec/at-spi-bus-launcher --launch-immediately &
sleep 1
QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 POWERHOLD_MONITOR=virtual \
    "$binary" >"$out/wayland-powerhold.log" 2>&1 &
pid=\$!
if ! /usr/bin/python3 "$here/wayland.py" \
    "cd '$runtime' && weston-screenshooter && mv '$runtime'/wayland-screenshot-*.png" \
    "$out" >"$out/wayland-driver.log" 2>&1; then
    kill \$pid
    exit 3
fi
status=0
wait \$pid || status=\$?
exit \$status
PLAY
status=0
timeout 120 dbus-run-session -- sh "$runtime/play.sh" >"$out/wayland-bus.log" 2>&1 || status=$?
[ "$status" -ne 3 ] || fail "the challenge could not be played: $(tail -n 1 "$out/wayland-driver.log")"
[ "$status" -ne 124 ] || fail "the run took longer than 120 s"
[ "$status" -eq 0 ] || fail "powerhold ended with status $status"
[ -f "$out/wayland-challenge.png" ] || fail "weston's screenshooter left no picture"
grep -qx "Powerhold: monitor virtual (from POWERHOLD_MONITOR)" "$out/wayland-powerhold.log" ||
    fail "the program did not play the virtual erg"
cat "$out/wayland-driver.log"
[ -f "$out/wayland-panel.png" ] || fail "no picture of the start panel"
echo "wayland: one challenge played against the virtual erg, start panel and Virtual Erg clear of the gauge, the power read through the accessibility tree, exit status 0"

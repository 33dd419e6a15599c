#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays two challenges against the virtual erg under a window manager, with the program on the
# accessibility bus (at-spi2-core, on a private session bus), and checks what a screen reader
# finds: reader.py reads, through the accessibility tree, the start panel's place before each
# challenge (inside the main window, clear of the statistics, the gauge and the number) and the
# gauge's value and the number during each (the power that the Virtual Erg's slider sets).
# Screenshots of the panel and of the challenge land in the output folder. Ends with status 77
# (skipped) when a tool that it needs is not installed.
#
# usage: reader.sh POWERHOLD_BINARY OUTPUT_FOLDER
set -eu

for tool in dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done
/usr/bin/python3 -c "import pyatspi" 2>/dev/null ||
    { echo "SKIP: python3-pyatspi is not installed" >&2; exit 77; }

# On a private session bus of its own, where the accessibility bus starts before the program.
if [ "${1:-}" != --on-private-bus ]; then
    exec dbus-run-session -- "$0" --on-private-bus "$@"
fi
shift

here=$(dirname "$(readlink -f "$0")")
. "$here/common.sh"
prepare "$1" "$2"

step() { # STEP [ARGUMENT...]
    /usr/bin/python3 "$here/reader.py" "$@" >>"$out/reader.log" 2>&1 ||
        fail "$(tail -n 1 "$out/reader.log")"
}

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$out/at-spi.log" 2>&1 &
started_helper $!
start_window_manager
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$binary" -d --monitor virtual 2>"$out/stderr.txt" &
pid=$!
begin_challenge

# First challenge: 30 % of the scale is 120 W, 5 % is 20 W, below the 80 W target.
step panel
shoot panel
step power 30 120
shoot challenge
step slider 5
await_summary summary "after lowering the slider"
try_again

# The panel comes back in its place for the second challenge.
step panel
shoot panel-again
step power 40 160
step slider 5
await_summary summary-again "after lowering the slider again"
close_program
check_rounds 2
cat "$out/reader.log"
echo "reader: two challenges, the start panel clear of what the rower watches, the power read through the accessibility tree"

#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The package's udev rule and powerhold-hid-id under a real udevd: a rowing monitor made through
# uhid is marked as one and tagged "uaccess", so the user at the seat may open it; a keyboard made
# the same way is neither. Both are pulled out and plugged in again, and are judged the same.
#
# usage: udevrule.sh UHID_MONITOR_BINARY
set -eu
helper=$(readlink -f "$1")
work=$(mktemp -d)
pids=""
finish() {
    for child in $pids; do
        kill "$child" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap finish EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

. "$(dirname "$(readlink -f "$0")")/await.sh"

# Starts a device (ARGUMENTS for powerhold-uhid-monitor) and sets $node to its node. The helper
# gives up on its own when the kernel makes no node; the wait here is only a bound above that.
start_device() { # NAME [ARGUMENT...]
    name=$1
    shift
    "$helper" "$@" >"$work/$name" 2>"$work/$name.log" &
    pids="$pids $!"
    echo $! >"$work/$name.pid"
    await 60 test -s "$work/$name" || true
    node=$(head -n 1 "$work/$name")
    [ -c "$node" ] || fail "no node for the $name: '$node' $(cat "$work/$name.log")"
}

# Checks what udev made of NODE: marked and tagged, or neither.
# udevd runs powerhold-hid-id from the shared build folder, which an emulated machine under load
# may take long to start: the event queue is waited for generously, and its end said.
check_node() { # NODE monitor|other
    udevadm settle --timeout=180 || fail "udevd has not handled the events for $1 within 180 s"
    properties=$(udevadm info --query=property --name="$1")
    tags=$(echo "$properties" | sed -n 's/^CURRENT_TAGS=//p')
    marked=$(echo "$properties" | sed -n 's/^ID_POWERHOLD_ROWING_MONITOR=//p')
    case $2 in
    monitor)
        [ "$marked" = 1 ] || fail "$1 is not marked as a rowing monitor: $properties"
        echo "$tags" | grep -q ':uaccess:' || fail "$1 is not tagged uaccess: $properties"
        ;;
    other)
        [ -z "$marked" ] || fail "$1 is marked as a rowing monitor: $properties"
        echo "$tags" | grep -q ':uaccess:' && fail "$1 is tagged uaccess: $properties"
        ;;
    esac
    return 0
}

# The node a device was plugged in again as, from its record.
replugged_node() { # NAME
    await 60 grep -q '^plugged in ' "$work/$1.log" || return 1
    sed -n 's/^plugged in //p' "$work/$1.log"
}

start_device monitor
monitor=$node
start_device keyboard --keyboard
keyboard=$node
check_node "$monitor" monitor
check_node "$keyboard" other

# Pulled out and plugged in again: udev judges the new nodes afresh.
for name in monitor keyboard; do
    kill -USR1 "$(cat "$work/$name.pid")"
done
for name in monitor keyboard; do
    await 60 grep -q '^unplugged ' "$work/$name.log" || fail "the $name was not pulled out"
done
for name in monitor keyboard; do
    kill -USR2 "$(cat "$work/$name.pid")"
done
monitor_again=$(replugged_node monitor) || fail "the monitor was not plugged in again"
keyboard_again=$(replugged_node keyboard) || fail "the keyboard was not plugged in again"
check_node "$monitor_again" monitor
check_node "$keyboard_again" other
echo "PASS: the monitors at $monitor and $monitor_again tagged uaccess, the keyboards at" \
    "$keyboard and $keyboard_again not"

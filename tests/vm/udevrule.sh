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

# Starts a device (ARGUMENTS for powerhold-uhid-monitor) and prints its node.
start_device() { # NAME [ARGUMENT...]
    name=$1
    shift
    "$helper" "$@" >"$work/$name" 2>"$work/$name.log" &
    pids="$pids $!"
    echo $! >"$work/$name.pid"
    for _ in $(seq 1 100); do
        [ -s "$work/$name" ] && break
        sleep 0.1
    done
    node=$(head -n 1 "$work/$name")
    [ -c "$node" ] || fail "no node for the $name: '$node' $(cat "$work/$name.log")"
}

# Checks what udev made of NODE: marked and tagged, or neither.
check_node() { # NODE monitor|other
    udevadm settle --timeout=30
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
    for _ in $(seq 1 100); do
        node=$(sed -n 's/^plugged in //p' "$work/$1.log")
        [ -n "$node" ] && { echo "$node"; return 0; }
        sleep 0.1
    done
    return 1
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
sleep 1
for name in monitor keyboard; do
    kill -USR2 "$(cat "$work/$name.pid")"
done
monitor_again=$(replugged_node monitor) || fail "the monitor was not plugged in again"
keyboard_again=$(replugged_node keyboard) || fail "the keyboard was not plugged in again"
check_node "$monitor_again" monitor
check_node "$keyboard_again" other
echo "PASS: the monitors at $monitor and $monitor_again tagged uaccess, the keyboards at" \
    "$keyboard and $keyboard_again not"

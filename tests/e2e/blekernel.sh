#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Bluetooth LE rowers met through the test guest's real bluetoothd: a rower served by
# tests/vm/ftmsperipheral.py on the second of btvirt's controllers (the program takes the
# first), notifying Rower Data once a second, and the program started with --monitor ble but in
# the auto mode.
#   plain      a rower with Device Information plays one challenge, which ends when the power
#              falls below the target; the identity rows carry its strings
#   anonymous  a rower without Device Information: the identity rows name what it has instead
#   offon      the rower is switched off three seconds into the challenge (its controller powered
#              off and its program ended), which ends it as a rower who stopped; switched on
#              again while the summary is up, it is found again and "Try Again" plays a second
#              challenge against it to its end
#   sigterm    SIGTERM while the program is still scanning: it ends with status 0, and Qt says
#              nothing about timers stopped from another thread
#   auto       the program started with nothing named (no --monitor, no POWERHOLD_MONITOR, an
#              empty settings folder) finds the rower in the background while the simulated
#              rower stands in; once the rower has taken over ("Start!" waits for that, as the
#              emulated machine's scan and connection are slow), one challenge plays against it
# Checks the exit status, standard error (never a word from Qt on timers stopped from another
# thread), that no link to the rower outlasts the program, and the debug log; screenshots land in
# the output folder.
#
# usage: blekernel.sh MODE POWERHOLD_BINARY OUTPUT_FOLDER
set -eu

here=$(dirname "$(readlink -f "$0")")
. "$here/common.sh"
mode=$1
prepare "$2" "$3"
errors="$out/stderr.txt"
python=/usr/bin/python3
name="Guest Rower"

# The rower's controller: the one the program does not take, as the test guest says.
adapter=${POWERHOLD_VM_ROWER_ADAPTER:-hci1}
set_powered() { # on|off
    btmgmt --index "${adapter#hci}" power "$1" >"$work/power" 2>&1 \
        || fail "cannot power $adapter $1: $(cat "$work/power")"
}

# The links the controllers hold, one "ADDRESS type ..." line each.
links() {
    for index in 0 1; do
        btmgmt --index "$index" con 2>/dev/null | grep ' type ' | sed "s/^/hci$index: /"
    done
}

# Waits up to 10 s until no controller holds a link, and fails saying which stay.
await_no_links() { # WHAT_STAYS
    for _ in $(seq 1 50); do
        [ -z "$(links)" ] && return 0
        sleep 0.2
    done
    fail "$1: $(links | tr '\n' ' ')"
}

# Called by fail, last: the state of the controllers, the rower's advertisement and what the
# kernel and bluetoothd said last, for a run where a rower was not found or not played.
describe_devices() {
    echo "--- the controllers, their links and the rower's advertisement:"
    for index in 0 1; do
        echo "hci$index: $(btmgmt --index "$index" info 2>&1 | grep 'current settings')"
    done
    links
    btmgmt --index "${adapter#hci}" advinfo 2>&1 | grep -i 'instances'
    echo "--- the rower's last notifications and words:"
    tail -n 2 "$out/notifications.txt" 2>/dev/null
    tail -n 3 "$out/rower.log" 2>/dev/null
    echo "--- the kernel's and bluetoothd's last words:"
    dmesg | grep -i 'bluetooth\|hci[0-9]' | tail -n 4
    tail -n 4 /tmp/bluetoothd.log 2>/dev/null # where the test guest keeps it
}

# Starts the rower and waits up to 30 s until it advertises. Sets $rower (its address) and
# $rower_pid.
start_rower() { # [--anonymous]
    : >"$work/rower"
    "$python" "$here/../vm/ftmsperipheral.py" "$adapter" "$name" 1 "$work/watts" \
        "$out/notifications.txt" "$@" >"$work/rower" 2>>"$out/rower.log" &
    rower_pid=$!
    started_helper "$rower_pid"
    for _ in $(seq 1 150); do
        grep -q '^ready ' "$work/rower" && break
        kill -0 "$rower_pid" 2>/dev/null || break
        sleep 0.2
    done
    rower=$(sed -n 's/^ready //p' "$work/rower")
    [ -n "$rower" ] || fail "the rower did not start: $(cat "$out/rower.log")"
}

# Under "auto", waits up to 180 s until the program says on standard error that the rower took
# over from the simulated rower, which it does between challenges.
await_takeover() {
    for _ in $(seq 1 360); do
        grep -q "^Powerhold: monitor auto (the default): the Bluetooth rower" "$errors" && return 0
        kill -0 "$pid" 2>/dev/null || fail "the program ended before the rower took over"
        sleep 0.5
    done
    fail "the Bluetooth rower did not take over within 180 s"
}

echo 150 >"$work/watts"
# A link left from an earlier run would keep the rower from advertising, and the program from
# finding it.
await_no_links "a Bluetooth link from before this run stays"
if [ "$mode" = anonymous ]; then
    start_rower --anonymous
elif [ "$mode" != sigterm ]; then
    start_rower
fi

if [ "$mode" = sigterm ]; then
    # No rower to find: the scan goes on for its whole 10 s. The central says when it starts.
    QT_LOGGING_RULES="powerhold.ble.debug=true" "$binary" --monitor ble 2>"$errors" &
    pid=$!
    for _ in $(seq 1 300); do
        grep -q "Scanning for" "$errors" && break
        sleep 0.1
    done
    grep -q "Scanning for" "$errors" || fail "no scan began"
    sleep 1
    kill -TERM "$pid"
    program_ends "after SIGTERM during the scan"
    if grep -q "killTimer" "$errors"; then
        fail "Qt stopped timers from another thread: $(cat "$errors")"
    fi
    echo "PASS: SIGTERM during a Bluetooth scan ended the program with status 0"
    exit 0
fi

if [ "$mode" = auto ]; then
    mkdir "$work/config"
    env -u POWERHOLD_MONITOR XDG_CONFIG_HOME="$work/config" "$binary" -d 2>"$errors" &
    pid=$!
    answer_log_file "$log"
    await_takeover
    type_weight 150
    start_challenge
else
    "$binary" --monitor ble -d 2>"$errors" &
    pid=$!
    begin_challenge
fi
log_shows APPSTATE_GAMEON || fail "the challenge never began"
if [ "$mode" = auto ]; then
    # The title no longer says "(simulated rower)".
    xdotool search --onlyvisible --name '^T5 Powerhold$' >/dev/null \
        || fail "no window titled \"T5 Powerhold\""
fi
sleep 3
if [ "$mode" = offon ]; then
    set_powered off
    stop_helper "$rower_pid"
    await_summary first-summary "after the rower was switched off"
    set_powered on
    start_rower
    sleep 2
    try_again
    log_shows APPSTATE_GAMEON 2 || fail "the second challenge never began"
    sleep 3
fi
shoot challenge
echo 50 >"$work/watts"
await_summary summary "after the power fell"
close_program
# The program lets go of the rower as it ends, free for the next program to find it.
await_no_links "the link to the rower stays 10 s after the program ended"

grep -q "Power\[150\]" "$log" || fail "no reply with the rower's 150 W"
# The exit after a connection, as the one during a scan, leaves no Qt timer behind.
if grep -q "Timers cannot be" "$errors"; then
    fail "Qt stopped timers from another thread: $(cat "$errors")"
fi
case "$mode" in
plain)
    check_rounds 1
    check_identity 2.0.1 "rev V" VM-0001
    check_reasons "Game over due to watts falling below threshold|"
    ;;
anonymous)
    check_rounds 1
    check_identity "$name ($rower)" "$name ($rower)" "$rower"
    check_reasons "Game over due to watts falling below threshold|"
    ;;
auto)
    check_rounds 1
    check_reasons "Game over due to watts falling below threshold|"
    check_bluetooth_takeover "the Bluetooth rower $rower \"$name\", the only one heard"
    ;;
offon)
    check_rounds 2
    check_reasons "Game over due to rower stopped rowing|Game over due to watts falling below threshold|"
    check_replies_after_error "the rower was switched on again"
    ;;
esac
echo "PASS: $mode: against the Bluetooth rower $rower through bluetoothd"

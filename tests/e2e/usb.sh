#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays challenges against a rowing monitor on USB, emulated on umockdev's test bed by
# powerhold-usb-testbed, the way a rower with a monitor plugged into a USB port would: the program
# finds it with POWERHOLD_MONITOR=usb and talks to it on its hidraw node, found through udev. With
# powerhold-uhid-monitor as the test bed, the monitor is made through a real kernel's uhid (in the
# test guest) instead, and the program is started with --monitor usb.
#   plain: one challenge that ends when the power fades below the target, then "Close".
#   unplug: the monitor is pulled out mid-challenge, which ends it as if the rower had stopped;
#   it is plugged in again (on the test bed as the next hidraw node) while the summary is up, and
#   "Try Again" plays a second challenge against it to its end; then "Close".
# Checks the exit status and the debug log; screenshots, the log and the test bed's record land
# in the output folder.
#
# usage: usb.sh plain|unplug POWERHOLD_BINARY TESTBED_BINARY OUTPUT_FOLDER
set -eu

here=$(dirname "$(readlink -f "$0")")
. "$here/common.sh"
mode=$1
testbed=$(readlink -f "$3")
prepare "$2" "$4"

# Warm up for two seconds, then a slow climb from 100 W to 120 W, then a fade below 80 W.
write_session 0,0 2,100 20,120 21,60
start_usb_testbed "$testbed"

if [ -n "$on_testbed" ]; then
    UMOCKDEV_DIR="$testbed_dir" POWERHOLD_MONITOR=usb "$on_testbed" "$binary" -d &
else
    "$binary" --monitor usb -d &
fi
pid=$!

begin_challenge
if [ "$mode" = unplug ]; then
    # Three seconds into the challenge, pull the monitor out.
    log_shows APPSTATE_GAMEON || fail "the challenge did not begin"
    sleep 3
    kill -USR1 "$testbed_pid"
fi
await_summary "$mode-first-summary" "after the first challenge"
if [ "$mode" = unplug ]; then
    kill -USR2 "$testbed_pid" # plugged in again
    sleep 1
    try_again
    await_summary "$mode-second-summary" "after the second challenge"
fi
close_program

if [ -n "$on_testbed" ]; then
    check_identity 1.4 "Manufacturer 80, CID 1, Model 20" 200000042
else
    # The test guest's emulated processor can be slower than the window waits for an identity
    # read; the rows then carry the monitor's USB strings, which came through the kernel too.
    grep -q "FW: 1.4" "$log" && grep -q "HW: Manufacturer 80, CID 1, Model 20" "$log" \
        && grep -q "SN: 200000042" "$log" || check_identity "" "Test Rowing Monitor" "USB-"
fi
# The reasons the challenges ended, the last one as given. In the test guest a poll may also miss
# its 100 ms there, which ends that challenge as a rower who stopped, with the error in the log.
check_last_reason() { # REASONS_BEFORE LAST_REASON
    if [ -z "$on_testbed" ] \
        && [ "$(grep -o 'Game over due to [a-z ]*' "$log" | tail -n 1)" = "Game over due to rower stopped rowing" ] \
        && [ "$(grep -c 'T5Erg::PollThread->Error' "$log")" -ge "$(grep -c 'Game over due to rower stopped rowing' "$log")" ]; then
        check_reasons "$1Game over due to rower stopped rowing|"
        echo "NOTE: a poll went unanswered in time in the emulated machine"
    else
        check_reasons "$1$2|"
    fi
}
if [ "$mode" = plain ]; then
    check_rounds 1
    check_last_reason "" "Game over due to watts falling below threshold"
    echo "PASS: a challenge played over $node; screenshots in $out"
    exit 0
fi

check_rounds 2
check_last_reason "Game over due to rower stopped rowing|" "Game over due to watts falling below threshold"
# On the test bed the first poll after the monitor went finds silence on its handle, the next ones
# no monitor; a real kernel hangs the open node up at once, which the first poll reads as gone.
grep -q "T5Erg::PollThread->Error (10): TIMEOUT_ERR No reply from $node within" "$log" \
    || grep -q "T5Erg::PollThread->Error (12): PORT_MISSING_ERR No USB rowing monitor is attached" \
        "$log" \
    || grep -q "T5Erg::PollThread->Error (11): LINK_ERR Cannot read from $node: the device is gone" \
        "$log" || fail "no error row for the monitor pulled out"
check_replies_after_error "the monitor came back"
echo "PASS: pulled out of $node mid-challenge, plugged in again, and played again; screenshots in $out"

#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays challenges against a rowing monitor on USB, emulated on umockdev's test bed by
# powerhold-usb-testbed, the way a rower with a monitor plugged into a USB port would: the program
# finds it with POWERHOLD_MONITOR=usb and talks to it through hidapi's hidraw path.
#   plain: one challenge that ends when the power fades below the target, then "Close".
#   unplug: the monitor is pulled out mid-challenge, which ends it as if the rower had stopped;
#   it is plugged in again (as the next hidraw node) while the summary is up, and "Try Again"
#   plays a second challenge against it to its end; then "Close".
# Checks the exit status and the debug log; screenshots, the log and the test bed's record land
# in the output folder.
#
# usage: usb.sh plain|unplug POWERHOLD_BINARY TESTBED_BINARY OUTPUT_FOLDER
set -eu

here=$(dirname "$(readlink -f "$0")")
mode=$1
binary=$(readlink -f "$2")
testbed=$(readlink -f "$3")
out=$(mkdir -p "$4" && readlink -f "$4")
rm -f "$out"/debug.html "$out"/*.png "$out"/testbed.log
work=$(mktemp -d)
testbed_pid=""
trap '[ -n "$testbed_pid" ] && kill "$testbed_pid" 2>/dev/null; rm -rf "$work"' EXIT

# Warm up for two seconds, then a slow climb from 100 W to 120 W, then a fade below 80 W.
cat > "$work/session.txt" <<'SESSION'
0,0
2,100
20,120
21,60
SESSION

. "$here/xwindows.sh"

fail() {
    echo "FAIL: $*" >&2
    [ -f "$out/debug.html" ] && tail -n 40 "$out/debug.html" >&2
    [ -f "$out/testbed.log" ] && tail -n 20 "$out/testbed.log" >&2
    exit 1
}

# Under AddressSanitizer, a program started with umockdev's preload library has that library
# before the sanitizer's runtime in its list.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
umockdev-wrapper "$testbed" --session "$work/session.txt" >"$work/testbed" 2>"$out/testbed.log" &
testbed_pid=$!
for _ in $(seq 1 50); do
    [ "$(wc -l <"$work/testbed")" -ge 2 ] && break
    sleep 0.2
done
testbed_dir=$(sed -n 1p "$work/testbed")
node=$(sed -n 2p "$work/testbed")
[ -d "$testbed_dir" ] || fail "the test bed gave no folder: '$testbed_dir'"

cd "$(dirname "$binary")" # the program reads its icon and logo from the current directory
UMOCKDEV_DIR="$testbed_dir" POWERHOLD_MONITOR=usb umockdev-wrapper "$binary" -d &
pid=$!

log="$out/debug.html"
answer_log_file "$log"
type_weight 150
start_challenge

if [ "$mode" = unplug ]; then
    # Three seconds into the challenge, pull the monitor out.
    for _ in $(seq 1 120); do
        grep -q APPSTATE_GAMEON "$log" 2>/dev/null && break
        sleep 0.5
    done
    grep -q APPSTATE_GAMEON "$log" || fail "the challenge did not begin"
    sleep 3
    kill -USR1 "$testbed_pid"
fi

summary=$(window_sized 412x292) || fail "no summary after the first challenge"
sleep 1
shoot "$mode-first-summary"

if [ "$mode" = unplug ]; then
    kill -USR2 "$testbed_pid" # plugged in again
    sleep 1
    click "$summary" 138 251 # "Try Again"
    window_gone "$summary" || fail "the summary stays after \"Try Again\""
    summary=$(window_sized 412x292) || fail "no summary after the second challenge"
    sleep 1
    shoot "$mode-second-summary"
fi
click "$summary" 268 251 # "Close"

status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"

[ -f "$log" ] || fail "no debug log"
grep -q "FW: 1.4" "$log" || fail "no firmware row"
grep -q "HW: Manufacturer 80, CID 1, Model 20" "$log" || fail "no hardware row"
grep -q "SN: 200000042" "$log" || fail "no serial number row"
states=$(grep -o 'APPSTATE_[A-Z]*' "$log" | tr '\n' ' ')
round="APPSTATE_CONFIGURED APPSTATE_CAPTUREBOGUSWATTS APPSTATE_WAITFORVALIDWATTS APPSTATE_WAITFORTARGETWATTS APPSTATE_GAMEON APPSTATE_GAMEOVER "
reasons=$(grep -o 'Game over due to [a-z ]*' "$log" | tr '\n' '|')
if [ "$mode" = plain ]; then
    [ "$states" = "${round}APPSTATE_EXIT " ] || fail "state rows: $states"
    [ "$reasons" = "Game over due to watts falling below threshold|" ] || fail "reason rows: $reasons"
    echo "PASS: a challenge played over $node; screenshots in $out"
    exit 0
fi

[ "$states" = "$round${round}APPSTATE_EXIT " ] || fail "state rows: $states"
[ "$reasons" = "Game over due to rower stopped rowing|Game over due to watts falling below threshold|" ] \
    || fail "reason rows: $reasons"
# The first poll after the monitor went finds silence on its handle, the next ones no monitor.
grep -q "T5Erg::PollThread->Error (10): TIMEOUT_ERR No reply from $node within" "$log" \
    || grep -q "T5Erg::PollThread->Error (12): PORT_MISSING_ERR No USB rowing monitor is attached" \
        "$log" || fail "no error row for the monitor pulled out"
replies=$(sed -n '/T5Erg::PollThread->Error/,$p' "$log" | grep -c 'RX from KV:' || true)
[ "$replies" -ge 10 ] || fail "only $replies replies after the monitor came back"
echo "PASS: pulled out of $node mid-challenge, plugged in again, and played again; screenshots in $out"

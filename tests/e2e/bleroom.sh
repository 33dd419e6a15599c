#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays one challenge with the debug log against Bluetooth LE rowers on a mock BlueZ
# (tests/ble/ftmsrower.py, each notifying once a second through tests/ble/notifier.py):
#   anonymous  one rower without Device Information: the identity rows name what it has instead
#   two        two rowers on the one adapter, the nearer one at 150 W and the farther at 60 W,
#              which could never begin the challenge: the nearer one is chosen, and standard
#              error and the log's "Monitor" row name it
# The challenge ends when the power falls below the target; "Close" ends the program. Checks
# the exit status, standard error and the debug log; screenshots land in the output folder.
#
# usage: bleroom.sh MODE POWERHOLD_BINARY OUTPUT_FOLDER
set -eu

here=$(dirname "$(readlink -f "$0")")
. "$here/common.sh"
mode=$1
prepare "$2" "$3"
errors="$out/stderr.txt"

near=C0:FF:EE:00:00:02
far=C0:FF:EE:00:00:01
case "$mode" in
anonymous)
    rowers="[{\"address\": \"$near\", \"identity\": {}}]"
    ;;
two)
    # The farther rower has the lower address, so BlueZ's list of devices gives it first.
    rowers="[{\"address\": \"$far\", \"name\": \"Far Rower\", \"rssi\": -82},
             {\"address\": \"$near\", \"name\": \"Near Rower\", \"rssi\": -48}]"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac

start_mock_bluez "$near" "{\"rowers\": $rowers}"

# Each rower: its power in a file, one notification a second.
echo 150 >"$work/watts-near"
start_notifier "$near" 1 "$work/watts-near" "$out/notifications-near.txt"
if [ "$mode" = two ]; then
    echo 60 >"$work/watts-far"
    start_notifier "$far" 1 "$work/watts-far" "$out/notifications-far.txt"
fi

POWERHOLD_MONITOR=ble "$binary" -d 2>"$errors" &
pid=$!

begin_challenge
log_shows APPSTATE_GAMEON || fail "the challenge never began"
sleep 4
shoot challenge
echo 50 >"$work/watts-near"
await_summary summary "after the power fell"
close_program

check_reasons "Game over due to watts falling below threshold|"
row() { # event: the data of the first row with this event
    grep -A1 -x "    <TD>$1</TD>" "$log" | sed -n 's/^ *<TD>\(.*\)<\/TD>$/\1/p' | sed -n 2p
}
case "$mode" in
anonymous)
    [ "$(row 'KV Firmware Version:')" = "FW: Test Rower ($near)" ] \
        || fail "firmware row: $(row 'KV Firmware Version:')"
    [ "$(row 'KV Hardware Version:')" = "HW: Test Rower ($near)" ] \
        || fail "hardware row: $(row 'KV Hardware Version:')"
    [ "$(row 'KV Serial Number:')" = "SN: $near" ] || fail "serial number row: $(row 'KV Serial Number:')"
    grep -q "No KV Detected" "$log" || fail "no row of the search before the rower connected"
    ;;
two)
    choice="the Bluetooth rower $near \"Near Rower\", the strongest signal (-48 dBm) of 2 rowers heard"
    grep -qxF "Powerhold: $choice" "$errors" || fail "standard error does not name the nearer rower"
    grep -qxF "    <TD>ble (from POWERHOLD_MONITOR): $choice</TD>" "$log" \
        || fail "no \"Monitor\" row naming $near: $(grep -A1 -x '    <TD>Monitor</TD>' "$log" | tr -d '\n')"
    grep -q "Power\[60\]" "$log" && fail "a reply carries the farther rower's 60 W"
    ;;
esac
echo "PASS: $mode: a challenge played against the Bluetooth rower $near"

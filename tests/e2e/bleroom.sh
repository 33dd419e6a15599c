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
mode=$1
binary=$(readlink -f "$2")
out=$(mkdir -p "$3" && readlink -f "$3")
rm -f "$out"/debug.html "$out"/*.png "$out"/mock.log "$out"/stderr.txt "$out"/notifications-*.txt
work=$(mktemp -d)
children=""
cleanup() {
    for child in $children; do
        kill "$child" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

. "$here/xwindows.sh"

fail() {
    echo "FAIL: $*" >&2
    [ -f "$out/debug.html" ] && tail -n 40 "$out/debug.html" >&2
    exit 1
}

log="$out/debug.html"
# Waits up to 30 s until the debug log holds a text.
log_shows() {
    for _ in $(seq 1 60); do
        grep -q "$1" "$log" 2>/dev/null && return 0
        sleep 0.5
    done
    return 1
}

python=/usr/bin/python3
[ -x "$python" ] || python=python3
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

dbus-daemon --session --nofork --print-address=1 >"$work/bus" &
children="$children $!"
for _ in $(seq 1 50); do
    [ -s "$work/bus" ] && break
    sleep 0.1
done
DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$work/bus")
# Qt asks the running bluetoothd for its version to choose its BlueZ D-Bus backend.
BLUETOOTH_FORCE_DBUS_LE_VERSION=5.66
export DBUS_SYSTEM_BUS_ADDRESS BLUETOOTH_FORCE_DBUS_LE_VERSION
"$python" -m dbusmock --system --template "$here/../ble/ftmsrower.py" \
    --parameters "{\"rowers\": $rowers}" >"$out/mock.log" 2>&1 &
children="$children $!"
for _ in $(seq 1 50); do
    gdbus introspect --system -d org.bluez -o "/org/bluez/hci0/dev_$(echo "$near" | tr : _)" \
        >/dev/null 2>&1 && break
    sleep 0.2
done

# Each rower: its power in a file, one notification a second.
echo 150 >"$work/watts-near"
"$python" "$here/../ble/notifier.py" "$near" 1 "$work/watts-near" "$out/notifications-near.txt" &
children="$children $!"
if [ "$mode" = two ]; then
    echo 60 >"$work/watts-far"
    "$python" "$here/../ble/notifier.py" "$far" 1 "$work/watts-far" "$out/notifications-far.txt" &
    children="$children $!"
fi

cd "$(dirname "$binary")" # the program reads its icon and logo from the current directory
POWERHOLD_MONITOR=ble "$binary" -d 2>"$out/stderr.txt" &
pid=$!

answer_log_file "$log"
type_weight 150
start_challenge

log_shows APPSTATE_GAMEON || fail "the challenge never began"
sleep 4
shoot challenge
echo 50 >"$work/watts-near"
summary=$(window_sized 412x292) || fail "no summary after the power fell"
sleep 1
shoot summary
click "$summary" 268 251 # "Close"

status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"

grep -q "Game over due to watts falling below threshold" "$log" || fail "no reason row"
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
    grep -qxF "Powerhold: $choice" "$out/stderr.txt" || fail "standard error: $(cat "$out/stderr.txt")"
    grep -qxF "    <TD>ble (from POWERHOLD_MONITOR): $choice</TD>" "$log" \
        || fail "no \"Monitor\" row naming $near: $(grep -A1 -x '    <TD>Monitor</TD>' "$log" | tr -d '\n')"
    grep -q "Power\[60\]" "$log" && fail "a reply carries the farther rower's 60 W"
    ;;
esac
echo "PASS: $mode: a challenge played against the Bluetooth rower $near"

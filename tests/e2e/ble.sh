#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays two challenges against a Bluetooth LE rower played by a mock BlueZ (python3-dbusmock with
# tests/ble/ftmsrower.py) on a private D-Bus that stands in for the system bus. The rower sends a
# Rower Data notification every half second at the power written in a file. In the first
# challenge the rower drops the connection: polling fails and the challenge ends as if the rower
# had stopped. "Try Again" polls anew, the monitor connects again in the background, and the
# second challenge ends when the power falls below the target; "Close" ends the program. Checks
# the exit status and the debug log; screenshots and the log land in the output folder.
#
# usage: ble.sh POWERHOLD_BINARY OUTPUT_FOLDER
set -eu

here=$(dirname "$(readlink -f "$0")")
binary=$(readlink -f "$1")
out=$(mkdir -p "$2" && readlink -f "$2")
rm -f "$out"/debug.html "$out"/*.png "$out"/mock.log
work=$(mktemp -d)
bus_pid=""
mock_pid=""
rower_pid=""
cleanup() {
    for child in "$rower_pid" "$mock_pid" "$bus_pid"; do
        [ -n "$child" ] && kill "$child" 2>/dev/null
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

# Waits up to 30 s until the debug log holds a text at least N times.
log_counts() { # text N
    for _ in $(seq 1 60); do
        [ "$(grep -c "$1" "$out/debug.html" 2>/dev/null || true)" -ge "$2" ] && return 0
        sleep 0.5
    done
    return 1
}

python=/usr/bin/python3
[ -x "$python" ] || python=python3
rower=C0:FF:EE:00:00:01
rower_path=/org/bluez/hci0/dev_$(echo "$rower" | tr : _)

dbus-daemon --session --nofork --print-address=1 >"$work/bus" &
bus_pid=$!
for _ in $(seq 1 50); do
    [ -s "$work/bus" ] && break
    sleep 0.1
done
DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$work/bus")
# Qt asks the running bluetoothd for its version to choose its BlueZ D-Bus backend.
BLUETOOTH_FORCE_DBUS_LE_VERSION=5.66
export DBUS_SYSTEM_BUS_ADDRESS BLUETOOTH_FORCE_DBUS_LE_VERSION
"$python" -m dbusmock --system --template "$here/../ble/ftmsrower.py" >"$out/mock.log" 2>&1 &
mock_pid=$!
for _ in $(seq 1 50); do
    gdbus introspect --system -d org.bluez -o "$rower_path" >/dev/null 2>&1 && break
    sleep 0.2
done

# Distance, pace and power ("More Data" set: no stroke fields), little-endian.
echo 110 >"$work/watts"
(
    metres=0
    while :; do
        watts=$(cat "$work/watts")
        metres=$((metres + 2))
        value=$(printf '0x2d, 0x00, 0x%02x, 0x%02x, 0x00, 0x93, 0x00, 0x%02x, 0x00' \
            $((metres % 256)) $((metres / 256)) "$watts")
        gdbus call --system -d org.bluez -o "$rower_path/service0010/char0011" \
            -m org.freedesktop.DBus.Mock.UpdateProperties org.bluez.GattCharacteristic1 \
            "{'Value': <[byte $value]>}" >/dev/null 2>&1 || true
        sleep 0.5
    done
) &
rower_pid=$!

cd "$(dirname "$binary")" # the program reads its icon and logo from the current directory
POWERHOLD_MONITOR=ble "$binary" -d &
pid=$!

answer_log_file "$out/debug.html"
type_weight 150
start_challenge

log_counts APPSTATE_GAMEON 1 || fail "the first challenge never began"
sleep 3
gdbus call --system -d org.bluez -o "$rower_path" -m org.bluez.Device1.Disconnect >/dev/null \
    || fail "the mock did not drop the connection"
summary=$(window_sized 412x292) || fail "no summary after the dropped connection"
sleep 1
shoot first-summary
click "$summary" 138 251 # "Try Again"
window_gone "$summary" || fail "the summary stays after \"Try Again\""

log_counts APPSTATE_GAMEON 2 || fail "the second challenge never began"
sleep 3
echo 50 >"$work/watts"
summary=$(window_sized 412x292) || fail "no summary after the second challenge"
sleep 1
shoot second-summary
click "$summary" 268 251 # "Close"

status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"

log="$out/debug.html"
grep -q "FW: 1.2.0" "$log" || fail "no firmware row"
grep -q "HW: rev B" "$log" || fail "no hardware row"
grep -q "SN: SN42" "$log" || fail "no serial number row"
grep -q "T5Erg::PollThread->Error (10): TIMEOUT_ERR No reading from a Bluetooth rower: the Bluetooth rower $rower disconnected" "$log" \
    || fail "no error row for the dropped connection"
reasons=$(grep -o 'Game over due to [a-z ]*' "$log" | tr '\n' '|')
[ "$reasons" = "Game over due to rower stopped rowing|Game over due to watts falling below threshold|" ] \
    || fail "reason rows: $reasons"
grep -q "Power\[110\]" "$log" || fail "no reply with the rower's 110 W"
echo "PASS: two challenges played against the Bluetooth rower $rower; screenshots in $out"

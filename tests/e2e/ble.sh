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
. "$here/common.sh"
prepare "$1" "$2"

rower=C0:FF:EE:00:00:01
rower_path=$(device_path "$rower")
start_mock_bluez "$rower"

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
started_helper $!

POWERHOLD_MONITOR=ble "$binary" -d &
pid=$!

begin_challenge
log_shows APPSTATE_GAMEON || fail "the first challenge never began"
sleep 3
gdbus call --system -d org.bluez -o "$rower_path" -m org.bluez.Device1.Disconnect >/dev/null \
    || fail "the mock did not drop the connection"
await_summary first-summary "after the dropped connection"
try_again

log_shows APPSTATE_GAMEON 2 || fail "the second challenge never began"
sleep 3
echo 50 >"$work/watts"
await_summary second-summary "after the second challenge"
close_program

check_identity 1.2.0 "rev B" SN42
grep -q "T5Erg::PollThread->Error (10): TIMEOUT_ERR No reading from a Bluetooth rower: the Bluetooth rower $rower disconnected" "$log" \
    || fail "no error row for the dropped connection"
check_reasons "Game over due to rower stopped rowing|Game over due to watts falling below threshold|"
grep -q "Power\[110\]" "$log" || fail "no reply with the rower's 110 W"
echo "PASS: two challenges played against the Bluetooth rower $rower; screenshots in $out"

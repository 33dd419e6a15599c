#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A rower whose machine speaks Bluetooth starts the program with nothing named: no --monitor, no
# POWERHOLD_MONITOR and an empty settings folder, so "auto" with nothing on USB. The rower (the
# mock BlueZ of tests/ble/ftmsrower.py, notifying once a second through tests/ble/notifier.py)
# is found and connected in the background and takes over from the simulated rower before the
# challenge begins: the one challenge plays against it, at 150 W until the power falls to 50 W,
# then "Close". Checks the title, standard error, the debug log's "Monitor" rows and states, and
# the exit status; screenshots, the log and the rower's notifications land in the output folder.
#
# usage: bleauto.sh POWERHOLD_BINARY OUTPUT_FOLDER
set -eu

here=$(dirname "$(readlink -f "$0")")
. "$here/common.sh"
prepare "$1" "$2"
errors="$out/stderr.txt"

rower=C0:FF:EE:00:00:01
start_mock_bluez "$rower"
echo 150 >"$work/watts"
start_notifier "$rower" 1 "$work/watts" "$out/notifications.txt"

mkdir "$work/config"
env -u POWERHOLD_MONITOR XDG_CONFIG_HOME="$work/config" "$binary" -d 2>"$errors" &
pid=$!

begin_challenge
log_shows APPSTATE_GAMEON || fail "the challenge never began"
# The title no longer says "(simulated rower)".
xdotool search --onlyvisible --name '^T5 Powerhold$' >/dev/null \
    || fail "no window titled \"T5 Powerhold\""
shoot rowing
sleep 4
echo 50 >"$work/watts"
await_summary summary "after the power fell"
close_program

check_bluetooth_takeover "the Bluetooth rower $rower \"Test Rower\", the only one heard"
[ "$(grep -c APPSTATE_GAMEON "$log")" -eq 1 ] || fail "more than one challenge"
check_reasons "Game over due to watts falling below threshold|"
echo "PASS: with no setting, a challenge played against the Bluetooth rower $rower; screenshots in $out"

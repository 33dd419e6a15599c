#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Holds one long challenge against a Bluetooth LE rower that notifies at a rower's own steady
# rate (tests/ble/notifier.py on the mock BlueZ of tests/ble/ftmsrower.py): 150 W and 4 m a
# second for 32 s after the challenge begins, then 50 W. The challenge must hold until the power
# falls, and the metres of the summary must be within 2 % of the rower's own distance between
# the tick that began the challenge and the tick that ended it. Prints the challenge's length
# and both distances; screenshots, the debug log and the rower's notifications land in the
# output folder.
#
# usage: blesteady.sh POWERHOLD_BINARY OUTPUT_FOLDER RATE_HZ
set -eu

here=$(dirname "$(readlink -f "$0")")
. "$here/common.sh"
rate=$3
prepare "$1" "$2"

rower=C0:FF:EE:00:00:01
start_mock_bluez "$rower"
echo 150 >"$work/watts"
start_notifier "$rower" "$rate" "$work/watts" "$out/notifications.txt"

POWERHOLD_MONITOR=ble "$binary" -d &
pid=$!

begin_challenge
log_shows APPSTATE_GAMEON || fail "the challenge never began"
# Steady power: nothing may end the challenge for 32 s.
for _ in $(seq 1 64); do
    grep -q APPSTATE_GAMEOVER "$log" && break
    sleep 0.5
done
if grep -q APPSTATE_GAMEOVER "$log"; then
    shoot early-summary
    fail "the challenge ended at steady power: $(grep -o 'Game over due to [a-z ]*' "$log")"
fi
echo 50 >"$work/watts"
await_summary summary "after the power fell"
close_program

check_reasons "Game over due to watts falling below threshold|"

# The log's rows as "SECONDS_OF_DAY|STATE|EVENT|RAW": the time of the tick that began the
# challenge and of the one that ended it, and the distance that each read (the latest reply
# before its row, in tenths of a metre).
grep -o '<TD>[^<]*</TD>' "$log" | sed 's/<TD>//; s/<\/TD>//' | awk '
    NR % 4 == 1 { split($0, t, /[:.]/); time = t[1] * 3600 + t[2] * 60 + t[3] + t[4] / 1000 }
    NR % 4 == 2 { state = $0 }
    NR % 4 == 0 {
        if (match($0, /Meters\[[0-9]+\]/)) meters = substr($0, RSTART + 7, RLENGTH - 8)
        if (state == "APPSTATE_GAMEON") printf "%.3f %s\n", time, meters
        if (state == "APPSTATE_GAMEOVER") printf "%.3f %s\n", time, meters
    }' >"$work/ends"
[ "$(wc -l <"$work/ends")" -eq 2 ] || fail "no begin and end rows: $(cat "$work/ends")"

# The rower's own distance at a time of day, between the notifications around it.
rower_at() { # seconds_of_day
    awk -v at="$1" '
        $1 <= at { t0 = $1; m0 = $2 }
        $1 > at && !done { t1 = $1; m1 = $2; done = 1 }
        END {
            if (!done) { print m0; exit }
            print m0 + (m1 - m0) * (at - t0) / (t1 - t0)
        }' "$out/notifications.txt"
}
begin_time=$(sed -n 1p "$work/ends" | cut -d' ' -f1)
begin_tenths=$(sed -n 1p "$work/ends" | cut -d' ' -f2)
end_time=$(sed -n 2p "$work/ends" | cut -d' ' -f1)
end_tenths=$(sed -n 2p "$work/ends" | cut -d' ' -f2)
summary_metres=$(((end_tenths - begin_tenths) / 10))
rower_metres=$(awk -v a="$(rower_at "$begin_time")" -v b="$(rower_at "$end_time")" \
    'BEGIN { printf "%.1f", b - a }')
length=$(awk -v a="$begin_time" -v b="$end_time" 'BEGIN { printf "%.1f", b - a }')
off=$(awk -v s="$summary_metres" -v r="$rower_metres" 'BEGIN { printf "%+.1f", (s - r) * 100 / r }')
echo "rate $rate Hz: challenge of $length s; summary $summary_metres m, rower $rower_metres m ($off %)"
awk -v l="$length" 'BEGIN { exit !(l >= 30) }' || fail "the challenge lasted only $length s"
awk -v s="$summary_metres" -v r="$rower_metres" 'BEGIN { d = s - r; exit !(d * d <= (r * 0.02) ^ 2) }' \
    || fail "the summary's $summary_metres m is not within 2 % of the rower's $rower_metres m"
echo "PASS: a challenge of $length s held against a Bluetooth rower notifying at $rate Hz"

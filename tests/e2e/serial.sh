#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays two challenges against powerhold-emulator over a pseudo-terminal, the way a rower with a
# monitor on a serial port would, or over a loopback TCP port, the way one whose monitor's serial
# line is behind a serial server on the network would. The emulator goes silent for one frame in the middle of the
# first: polling ends with an error row, the readings freeze and the challenge ends as if the
# rower had stopped. "Try Again" starts polling anew; the second challenge ends when the power
# fades below the target, and "Close" ends the program. Checks the exit status and the debug
# log; screenshots, the log and the emulator's own record land in the output folder.
#
# usage: serial.sh POWERHOLD_BINARY EMULATOR_BINARY OUTPUT_FOLDER [serial|tcp]
set -eu

here=$(dirname "$(readlink -f "$0")")
. "$here/common.sh"
prepare_with_emulator "$@"

# Warm up for two seconds, then a slow climb from 100 W to 120 W, then a fade below 80 W.
write_session 0,0 2,100 20,120 21,60

# Discovery takes three frames (status, version, serial number); after twelve polls, about
# six seconds into the session, the emulator leaves one poll unanswered.
start_emulator emulator.log --fault silent --after 15 --frames 1
POWERHOLD_MONITOR="$transport:$device" "$binary" -d &
pid=$!

begin_challenge
await_summary first-summary "after the first challenge"
try_again
await_summary second-summary "after the second challenge"
close_program

check_rounds 2
check_identity 1.4 "Manufacturer 80, CID 1, Model 20" 200000042
grep -q "T5Erg::PollThread->Error (10): TIMEOUT_ERR No reply from $device within" "$log" \
    || fail "no error row for the silent poll"
check_reasons "Game over due to rower stopped rowing|Game over due to watts falling below threshold|"
# Polling started twice, and replies came after the second start.
[ "$(grep -c 'T5Erg::Launching erg communcations thread' "$log")" -eq 2 ] || fail "not two launches"
check_replies_after_error "the silent poll"
echo "PASS: two challenges played over $device; screenshots in $out"

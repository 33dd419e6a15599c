#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A monitor lost before the challenge begins: powerhold-emulator is stopped while the start panel
# is up, so polling ends with an error row and the number shows "---". The emulator is started
# again behind the same path (a symbolic link to its pseudo-terminal), or on the same loopback
# TCP port, where the error rows name the host and port; polling starts again on its own, and the challenge then plays to its summary, where "Close" ends the program. Checks
# the exit status and the debug log; screenshots, the log and the emulators' records land in the
# output folder.
#
# usage: lostmonitor.sh POWERHOLD_BINARY EMULATOR_BINARY OUTPUT_FOLDER [serial|tcp]
set -eu

here=$(dirname "$(readlink -f "$0")")
. "$here/common.sh"
prepare_with_emulator "$@"

# A long warm-up at 0 W, then 100 W to 110 W, then a fade below 80 W.
write_session 0,0 10,0 12,100 20,110 21,60

# Starts an emulator and points the link at its pseudo-terminal, or has it listen on the port
# the first one was given.
start_monitor() { # record
    start_emulator "$1"
    if [ "$transport" = tcp ]; then
        monitor="tcp:$device"
    else
        ln -sfn "$device" "$work/monitor"
        monitor="serial:$work/monitor"
    fi
}

start_monitor emulator-first.log
POWERHOLD_MONITOR="$monitor" "$binary" -d &
pid=$!

begin_challenge
log_shows "APPSTATE_WAITFORTARGETWATTS" || fail "the challenge never waited for the target"

stop_helper "$emulator_pid"
log_shows "T5Erg::PollThread->Error" || fail "no error row for the lost monitor"
if [ "$transport" = tcp ]; then
    # The connection is lost, then refused while nothing listens.
    log_shows "LINK_ERR [A-Za-z ]* 127.0.0.1:$port: " || fail "no error row names 127.0.0.1:$port"
    log_shows "LINK_ERR Cannot connect to 127.0.0.1:$port: Connection refused" \
        || fail "no error row for the refused connection"
fi
sleep 2
shoot monitor-lost

start_monitor emulator-second.log
await_summary summary "after the monitor came back"
close_program

check_rounds 1
grep -q "Game over due to watts falling below threshold" "$log" || fail "no reason row"
launches=$(grep -c 'T5Erg::Launching erg communcations thread' "$log")
[ "$launches" -ge 2 ] || fail "polling was not started again ($launches launches)"
check_replies_after_error "the monitor came back"
echo "PASS: the monitor came back after $launches launches and the challenge played to its summary"

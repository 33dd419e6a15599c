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
binary=$(readlink -f "$1")
emulator=$(readlink -f "$2")
out=$(mkdir -p "$3" && readlink -f "$3")
transport=${4:-serial}
rm -f "$out"/debug.html "$out"/*.png "$out"/emulator*.log
work=$(mktemp -d)
emulator_pid=""
trap '[ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null; rm -rf "$work"' EXIT

# A long warm-up at 0 W, then 100 W to 110 W, then a fade below 80 W.
cat > "$work/session.txt" <<'SESSION'
0,0
10,0
12,100
20,110
21,60
SESSION

. "$here/xwindows.sh"

fail() {
    echo "FAIL: $*" >&2
    [ -f "$out/debug.html" ] && tail -n 40 "$out/debug.html" >&2
    exit 1
}

# Starts an emulator and points the link at its pseudo-terminal, or has it listen on the port
# the first one was given.
port=0
start_emulator() { # record
    rm -f "$work/device"
    listen=""
    [ "$transport" = tcp ] && listen="--tcp $port"
    # shellcheck disable=SC2086 # $listen is two words or none
    "$emulator" --session "$work/session.txt" --verbose $listen >"$work/device" 2>"$out/$1" &
    emulator_pid=$!
    for _ in $(seq 1 50); do
        [ -s "$work/device" ] && break
        sleep 0.2
    done
    device=$(head -n 1 "$work/device")
    if [ "$transport" = tcp ]; then
        port=${device##*:}
        [ "$device" = "127.0.0.1:$port" ] || fail "the emulator gave no port: '$device'"
        monitor="tcp:$device"
    else
        [ -c "$device" ] || fail "the emulator gave no device: '$device'"
        ln -sfn "$device" "$work/monitor"
        monitor="serial:$work/monitor"
    fi
}

# Waits up to 30 s for a text in the debug log.
log_shows() {
    for _ in $(seq 1 60); do
        grep -q "$1" "$out/debug.html" 2>/dev/null && return 0
        sleep 0.5
    done
    return 1
}

start_emulator emulator-first.log
cd "$(dirname "$binary")" # the program reads its icon and logo from the current directory
POWERHOLD_MONITOR="$monitor" "$binary" -d &
pid=$!

answer_log_file "$out/debug.html"
type_weight 150
start_challenge
log_shows "APPSTATE_WAITFORTARGETWATTS" || fail "the challenge never waited for the target"

kill "$emulator_pid"
wait "$emulator_pid" 2>/dev/null || true
emulator_pid=""
log_shows "T5Erg::PollThread->Error" || fail "no error row for the lost monitor"
if [ "$transport" = tcp ]; then
    # The connection is lost, then refused while nothing listens.
    log_shows "LINK_ERR [A-Za-z ]* 127.0.0.1:$port: " || fail "no error row names 127.0.0.1:$port"
    log_shows "LINK_ERR Cannot connect to 127.0.0.1:$port: Connection refused" \
        || fail "no error row for the refused connection"
fi
sleep 2
shoot monitor-lost

start_emulator emulator-second.log
summary=$(window_sized 412x292) || fail "no summary after the monitor came back"
sleep 1
shoot summary
click "$summary" 268 251 # "Close"

status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"

log="$out/debug.html"
states=$(grep -o 'APPSTATE_[A-Z]*' "$log" | tr '\n' ' ')
round="APPSTATE_CONFIGURED APPSTATE_CAPTUREBOGUSWATTS APPSTATE_WAITFORVALIDWATTS APPSTATE_WAITFORTARGETWATTS APPSTATE_GAMEON APPSTATE_GAMEOVER "
[ "$states" = "${round}APPSTATE_EXIT " ] || fail "state rows: $states"
grep -q "Game over due to watts falling below threshold" "$log" || fail "no reason row"
launches=$(grep -c 'T5Erg::Launching erg communcations thread' "$log")
[ "$launches" -ge 2 ] || fail "polling was not started again ($launches launches)"
replies=$(sed -n '/T5Erg::PollThread->Error/,$p' "$log" | grep -c 'RX from KV:' || true)
[ "$replies" -ge 10 ] || fail "only $replies replies after the monitor came back"
echo "PASS: the monitor came back after $launches launches and the challenge played to its summary"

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
binary=$(readlink -f "$1")
emulator=$(readlink -f "$2")
out=$(mkdir -p "$3" && readlink -f "$3")
transport=${4:-serial}
rm -f "$out"/debug.html "$out"/*.png "$out"/emulator.log
work=$(mktemp -d)
emulator_pid=""
trap '[ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null; rm -rf "$work"' EXIT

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
    [ -f "$out/emulator.log" ] && tail -n 20 "$out/emulator.log" >&2
    exit 1
}

# Discovery takes four frames (status, version twice, serial number); after twelve polls, about
# six seconds into the session, the emulator leaves one poll unanswered.
listen=""
[ "$transport" = tcp ] && listen="--tcp 0"
# shellcheck disable=SC2086 # $listen is two words or none
"$emulator" --session "$work/session.txt" --fault silent --after 16 --frames 1 --verbose $listen \
    >"$work/device" 2>"$out/emulator.log" &
emulator_pid=$!
for _ in $(seq 1 50); do
    [ -s "$work/device" ] && break
    sleep 0.2
done
device=$(head -n 1 "$work/device")
if [ "$transport" = tcp ]; then
    echo "$device" | grep -qE '^127\.0\.0\.1:[0-9]+$' || fail "the emulator gave no port: '$device'"
else
    [ -c "$device" ] || fail "the emulator gave no device: '$device'"
fi

cd "$(dirname "$binary")" # the program reads its icon and logo from the current directory
POWERHOLD_MONITOR="$transport:$device" "$binary" -d &
pid=$!

answer_log_file "$out/debug.html"
type_weight 150
start_challenge

summary=$(window_sized 412x292) || fail "no summary after the first challenge"
sleep 1
shoot first-summary
click "$summary" 138 251 # "Try Again"
window_gone "$summary" || fail "the summary stays after \"Try Again\""

summary=$(window_sized 412x292) || fail "no summary after the second challenge"
sleep 1
shoot second-summary
click "$summary" 268 251 # "Close"

status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"

log="$out/debug.html"
[ -f "$log" ] || fail "no debug log"
grep -q "FW: 1.4" "$log" || fail "no firmware row"
grep -q "HW: Manufacturer 80, CID 1, Model 20" "$log" || fail "no hardware row"
grep -q "SN: 200000042" "$log" || fail "no serial number row"
grep -q "T5Erg::PollThread->Error (10): TIMEOUT_ERR No reply from $device within" "$log" \
    || fail "no error row for the silent poll"
states=$(grep -o 'APPSTATE_[A-Z]*' "$log" | tr '\n' ' ')
round="APPSTATE_CONFIGURED APPSTATE_CAPTUREBOGUSWATTS APPSTATE_WAITFORVALIDWATTS APPSTATE_WAITFORTARGETWATTS APPSTATE_GAMEON APPSTATE_GAMEOVER "
[ "$states" = "$round${round}APPSTATE_EXIT " ] || fail "state rows: $states"
reasons=$(grep -o 'Game over due to [a-z ]*' "$log" | tr '\n' '|')
[ "$reasons" = "Game over due to rower stopped rowing|Game over due to watts falling below threshold|" ] \
    || fail "reason rows: $reasons"
# Polling started twice, and replies came after the second start.
[ "$(grep -c 'T5Erg::Launching erg communcations thread' "$log")" -eq 2 ] || fail "not two launches"
replies=$(sed -n '/T5Erg::PollThread->Error/,$p' "$log" | grep -c 'RX from KV:' || true)
[ "$replies" -ge 10 ] || fail "only $replies replies after the silent poll"
echo "PASS: two challenges played over $device; screenshots in $out"

#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays one whole challenge the way a rower would: starts the real program with the debug
# switch on a virtual display, answers the log-file dialog, types a weight, presses "Start!",
# lets a short simulated session row until the summary appears, presses "Close" and checks
# the exit status and the debug log. Screenshots land in the output folder.
#
# usage: challenge.sh POWERHOLD_BINARY OUTPUT_FOLDER [ROUNDS]
# With ROUNDS, the whole play is repeated that many times: "Close" must end the program with
# status 0 every time, whatever the poll thread and the log are doing at that moment.
set -eu

here=$(dirname "$(readlink -f "$0")")
binary=$(readlink -f "$1")
out=$(mkdir -p "$2" && readlink -f "$2")
rounds=${3:-1}
rm -f "$out"/debug.html "$out"/*.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Warm up for two seconds, hold 100 W (yellow against 80 W), then fade below the target.
cat > "$work/session.txt" <<'SESSION'
# seconds,watts
0,0
2,100
6,100
7,60
SESSION

. "$here/xwindows.sh"

fail() {
    echo "FAIL: $*" >&2
    [ -f "$out/debug.html" ] && tail -n 40 "$out/debug.html" >&2
    exit 1
}

play() {
    rm -f "$out/debug.html" # an existing file would make the save dialog ask to replace it
    POWERHOLD_MONITOR="sim:$work/session.txt" "$binary" -d &
    pid=$!

    answer_log_file "$out/debug.html"
    type_weight 150
    shoot configuration
    start_challenge

    sleep 4
    shoot challenge

    summary=$(window_sized 412x292) || fail "no summary dialog"
    sleep 1
    shoot summary
    click "$summary" 268 251 # "Close"

    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "exit status $status"

    log="$out/debug.html"
    [ -f "$log" ] || fail "no debug log"
    states=$(grep -o 'APPSTATE_[A-Z]*' "$log" | tr '\n' ' ')
    expected="APPSTATE_CONFIGURED APPSTATE_CAPTUREBOGUSWATTS APPSTATE_WAITFORVALIDWATTS APPSTATE_WAITFORTARGETWATTS APPSTATE_GAMEON APPSTATE_GAMEOVER APPSTATE_EXIT "
    [ "$states" = "$expected" ] || fail "state rows: $states"
    grep -q "Game over due to watts falling below threshold" "$log" || fail "no reason row"
    grep -q "Target Watts: 80, User Weight: 150" "$log" || fail "no configuration row"
    grep -qx "    <TD>sim:$work/session.txt (from POWERHOLD_MONITOR)</TD>" "$log" ||
        fail "no row naming the monitor"
    grep -q "Calories Burned Computation" "$log" || fail "no calorie rows"
    last_state=$(grep -o '<TD>[^<]*</TD>' "$log" | tail -n 4 | sed -n 2p)
    [ "$last_state" = "<TD>APPSTATE_EXIT</TD>" ] || fail "last row is not APPSTATE_EXIT: $last_state"
}

# From the program's own folder (the installed program's is /usr/games, without pictures: the
# ones built into it show).
cd "$(dirname "$binary")"
for round in $(seq 1 "$rounds"); do
    play
    echo "round $round: challenge played, exit status 0"
done

# Escape on the main window in the middle of a challenge hides it; with no window left the
# program ends, and must do so cleanly although the poll thread is running.
POWERHOLD_MONITOR="sim:$work/session.txt" "$binary" 2> "$work/stderr.txt" &
pid=$!
type_weight 150
start_challenge
sleep 3
main=$(window_sized 1014x662) || fail "no main window"
title=$(xdotool getwindowname "$main")
[ "$title" = "T5 Powerhold (simulated rower)" ] || fail "main window title: $title"
xdotool windowfocus --sync "$main"
xdotool key Escape
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status after Escape"
grep -qx "Powerhold: monitor sim:$work/session.txt (from POWERHOLD_MONITOR)" "$work/stderr.txt" ||
    fail "standard error does not name the monitor: $(cat "$work/stderr.txt")"
if grep -v -e XDG_RUNTIME_DIR -e "^Powerhold: monitor " "$work/stderr.txt"; then
    fail "messages on standard error after Escape"
fi
echo "Escape: the program ended with status 0"
echo "PASS: screenshots in $out"

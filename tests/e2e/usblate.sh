#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A rower starts the program with nothing named ("auto") and no monitor on USB, presses
# "Start!" 4 s after start, and plugs the monitor in 10 s after start, while the simulated rower
# that stands in is being polled and well before it could reach the target (about 13 s after
# "Start!"; discovery's pace may take 3.5 s to notice the monitor). The monitor (emulated on
# umockdev's test bed by powerhold-usb-testbed, or made through a real kernel's uhid by
# powerhold-uhid-monitor in the test guest) takes over before the challenge begins: the title
# drops "(simulated rower)", the debug log and standard error name the monitor, and the challenge
# plays against it to its end; then "Close".
# Checks the title, the exit status, standard error and the debug log; screenshots, the log and
# the test bed's record land in the output folder.
#
# usage: usblate.sh POWERHOLD_BINARY TESTBED_BINARY OUTPUT_FOLDER
set -eu

here=$(dirname "$(readlink -f "$0")")
. "$here/common.sh"
testbed=$(readlink -f "$2")
prepare "$1" "$3"
errors="$out/stderr.txt"

# The monitor's rower: warm up for two seconds, a slow climb from 100 W to 120 W, then a fade
# below 80 W. The simulated rower would hold more than 80 W for about 90 s instead.
write_session 0,0 2,100 20,120 21,60

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# Sleeps until this many milliseconds after the program's start.
sleep_until() { # milliseconds
    left=$(($1 - ($(now_ms) - started_ms)))
    [ "$left" -le 0 ] || sleep "$((left / 1000)).$(printf '%03d' $((left % 1000)))"
}

# The main window: the program's one window that fills the screen's width.
main_window() {
    for _ in $(seq 1 60); do
        for id in $(xdotool search --onlyvisible --name "$program_windows" 2>/dev/null); do
            width=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
            [ "${width:-0}" -ge 1000 ] && { echo "$id"; return 0; }
        done
        sleep 0.5
    done
    return 1
}

start_usb_testbed "$testbed"
# Nothing on USB when the program starts.
kill -USR1 "$testbed_pid"
for _ in $(seq 1 50); do
    grep -q '^unplugged' "$record" && break
    sleep 0.1
done
grep -q '^unplugged' "$record" || fail "the test bed kept its monitor"

# No --monitor, no POWERHOLD_MONITOR and an empty settings folder: the default, "auto".
mkdir "$work/config"
started_ms=$(now_ms)
env -u POWERHOLD_MONITOR XDG_CONFIG_HOME="$work/config" UMOCKDEV_DIR="$testbed_dir" \
    $on_testbed "$binary" -d 2>"$errors" &
pid=$!

answer_log_file "$log"
type_weight 150
sleep_until 4000
start_challenge
main=$(main_window) || fail "no main window"
title=$(xdotool getwindowname "$main")
[ "$title" = "T5 Powerhold (simulated rower)" ] || fail "title at start: $title"
shoot late-before

sleep_until 10000
grep -q APPSTATE_WAITFORVALIDWATTS "$log" || fail "the simulated rower is not being polled"
grep -q APPSTATE_GAMEON "$log" && fail "the simulated rower's challenge began before the monitor came"
kill -USR2 "$testbed_pid" # plugged in, as the next hidraw node
plugged_ms=$(now_ms)
for _ in $(seq 1 150); do
    title=$(xdotool getwindowname "$main")
    [ "$title" = "T5 Powerhold" ] && break
    sleep 0.1
done
[ "$title" = "T5 Powerhold" ] || fail "title after the monitor came: $title"
taken_ms=$(($(now_ms) - plugged_ms))
shoot late-taken

await_summary late-summary
close_program

node=$(sed -n 's/^plugged in //p' "$record")
[ -n "$node" ] || fail "the test bed did not plug the monitor in"
[ -f "$log" ] || fail "no debug log"
monitors=$(grep -A1 '<TD>Monitor</TD>' "$log" | grep -o 'auto (the default)[^<]*' | tr '\n' '|')
[ "$monitors" = "auto (the default): no monitor on USB, so the simulated rower|auto (the default): the monitor on USB at $node|" ] \
    || fail "Monitor rows: $monitors"
grep -qx "Powerhold: monitor auto (the default): the monitor on USB at $node" "$errors" \
    || fail "standard error does not name the monitor"

# From the monitor's row on, one whole challenge, begun and ended on the monitor's readings.
switched=$(grep -n '<TD>Monitor</TD>' "$log" | sed -n '2s/:.*//p')
states=$(sed -n "$switched,\$p" "$log" | grep -o 'APPSTATE_[A-Z]*' | tr '\n' ' ')
[ "$states" = "APPSTATE_CONFIGURED APPSTATE_CAPTUREBOGUSWATTS APPSTATE_WAITFORVALIDWATTS APPSTATE_WAITFORTARGETWATTS APPSTATE_GAMEON APPSTATE_GAMEOVER APPSTATE_EXIT " ] \
    || fail "state rows after the monitor came: $states"
[ "$(grep -c APPSTATE_GAMEON "$log")" -eq 1 ] || fail "more than one challenge"
# The monitor's rower fades after 20 s of polling; the simulated rower would row on for 90 s.
# Under a heavy load the emulated monitor may miss its 100 ms to answer a poll, which ends the
# challenge sooner as a rower who stopped: that is the USB link's to test, not this script's.
reason=$(grep -o 'Game over due to [a-z ]*' "$log") || fail "no reason row"
hours=$(grep -o 'Hours: [0-9.]*' "$log" | tail -n 1 | cut -d' ' -f2)
seconds=$(echo "$hours" | awk '{ printf "%d", $1 * 3600 + 0.5 }')
[ "$seconds" -le 25 ] || fail "the challenge lasted $seconds s"
if [ "$reason" = "Game over due to rower stopped rowing" ]; then
    grep -q "T5Erg::PollThread->Error" "$log" || fail "$reason, with the monitor still answering"
fi
echo "PASS: the monitor plugged in at $node took over ${taken_ms} ms later; a challenge of" \
    "$seconds s played against it (${reason#Game over due to }); screenshots in $out"

#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays the virtual erg the way a player without a rowing machine would, under a window manager:
# starts the real program with --monitor virtual and the debug switch on a virtual display, checks
# that the "Virtual Erg" window stands beside the main window, drags its slider above the target
# with the mouse, lowers it with the arrow keys until the challenge ends, presses "Try Again",
# raises it with Page Up, drags it down with the mouse, and presses "Close". Screenshots land in
# the output folder.
#
# usage: virtual.sh POWERHOLD_BINARY OUTPUT_FOLDER
set -eu

here=$(dirname "$(readlink -f "$0")")
. "$here/common.sh"
prepare "$1" "$2"

# The slider in the dialog: 381 pixels from y = 90 down, its handle's centre at these heights for
# 0 % and 100 %.
slider_x=90
handle_y() { # percent
    echo $((463 - 365 * $1 / 100))
}

# Drags the slider's handle from one percentage to another with the mouse.
drag() { # window from to
    from_y=$(handle_y "$2")
    to_y=$(handle_y "$3")
    xdotool mousemove --window "$1" "$slider_x" "$from_y" mousedown 1
    step=$(((to_y - from_y) / 5))
    for i in 1 2 3 4; do
        xdotool mousemove --window "$1" "$slider_x" $((from_y + i * step))
        sleep 0.1
    done
    xdotool mousemove --window "$1" "$slider_x" "$to_y"
    sleep 0.2
    xdotool mouseup 1
}

# Powers the monitor reported, one a line, in the order of the log.
powers() {
    grep -o 'Power\[[0-9]*\]' "$log" | tr -dc '0-9\n'
}

start_window_manager
"$binary" -d --monitor virtual 2> "$out/stderr.txt" &
pid=$!
begin_challenge

verg=$(window_named "Virtual Erg") || fail "no Virtual Erg window"
main=$(xdotool search --onlyvisible --name '^T5 Powerhold \(virtual erg\)$' | head -n 1)
[ -n "$main" ] || fail "no main window titled \"T5 Powerhold (virtual erg)\""
sleep 1
shoot start

# The dialog stands whole on the screen, in its bottom right quarter, over the maximised window.
screen=$(xdotool getdisplaygeometry)
screen_w=${screen% *}
screen_h=${screen#* }
eval "$(xdotool getwindowgeometry --shell "$verg")"
[ "$WIDTH" = 180 ] && [ "$HEIGHT" = 518 ] || fail "Virtual Erg window is ${WIDTH}x$HEIGHT"
[ $((X + WIDTH)) -le "$screen_w" ] && [ $((Y + HEIGHT)) -le "$screen_h" ] ||
    fail "Virtual Erg window at $X,$Y runs off the ${screen_w}x$screen_h screen"
[ $((X * 2)) -ge "$screen_w" ] && [ $(((Y + HEIGHT) * 4)) -ge $((screen_h * 3)) ] ||
    fail "Virtual Erg window at $X,$Y is not in the bottom right corner"
eval "$(xdotool getwindowgeometry --shell "$main")"
[ "$WIDTH" -ge $((screen_w - 20)) ] || fail "main window ${WIDTH}x$HEIGHT is not maximised"

# First challenge: the mouse lifts the slider to about 30 % (120 W), the arrow keys bring it
# down 4 W a press until it is below the 80 W target.
drag "$verg" 0 30
sleep 3
shoot challenge
grep -q "APPSTATE_GAMEON" "$log" || fail "the challenge did not begin"
xdotool key --delay 700 Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down
await_summary summary "after lowering the slider"
try_again

# Second challenge: Home (0 %) and Page Up three times (30 %), then the mouse drags it down to
# 5 %.
xdotool windowactivate --sync "$verg"
xdotool key --delay 300 Home Page_Up Page_Up Page_Up
sleep 3
shoot again
drag "$verg" 30 5
await_summary summary-again "after dragging the slider down"
close_program

check_rounds 2
[ "$(grep -c "Game over due to watts falling below threshold" "$log")" = 2 ] ||
    fail "not two challenges ended by the power"
grep -qx "    <TD>virtual (from --monitor)</TD>" "$log" || fail "no row naming the monitor"
grep -q "VIRTUAL ERG" "$log" || fail "no identity of the virtual erg in the log"
# Every power comes from the slider's steps of 1 % of 400 W; the arrow keys left a run of
# readings 4 W apart on the way down, and Page Up steps of 40 W on the way up.
bad=$(powers | awk '$1 % 4 != 0' | head -n 1)
[ -z "$bad" ] || fail "power $bad W is not a step of the slider"
highest=$(powers | sort -n | tail -n 1)
[ "$highest" -ge 100 ] && [ "$highest" -le 180 ] || fail "highest power $highest W"
powers | awk 'NR > 1 && prev - $1 == 4 { run++ } { prev = $1 } END { exit run >= 5 ? 0 : 1 }' ||
    fail "no run of arrow-key steps in the powers: $(powers | uniq | tr '\n' ' ')"
second=$(sed -n '/APPSTATE_GAMEOVER/,$p' "$log" | grep -o 'Power\[[0-9]*\]' | tr -dc '0-9\n' | uniq)
echo "$second" | grep -qx 120 || fail "no 120 W after Page Up: $(echo $second)"
[ "$(echo "$second" | tail -n 1)" -lt 80 ] || fail "the mouse did not end the second: $(echo $second)"
grep -qx "Powerhold: monitor virtual (from --monitor)" "$out/stderr.txt" ||
    fail "standard error does not name the monitor: $(cat "$out/stderr.txt")"
echo "powers: $(powers | uniq | tr '\n' ' ')"
echo "PASS: screenshots in $out"

#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays three challenges in a row under a window manager (openbox), the way a rower would, and
# checks that each summary opens centred over the main window. A window manager places a dialog
# itself when it is first shown, and Qt then stops centring it. Screenshots land in the output
# folder.
#
# usage: summary.sh POWERHOLD_BINARY OUTPUT_FOLDER
set -eu

here=$(dirname "$(readlink -f "$0")")
. "$here/common.sh"
prepare "$1" "$2"

# Three rounds: a rise above 80 W, a few seconds of rowing, a fade below it and a rest.
{
    echo "0,0"
    for start in 0 12 24; do
        echo "$((start + 2)),100"
        echo "$((start + 5)),110"
        echo "$((start + 6)),60"
        echo "$((start + 11)),70"
    done
} > "$work/session.txt"

# Prints "X Y" of the centre of a window on the screen, its frame left out.
centre() { # window
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $4 }
        /Absolute upper-left Y:/ { y = $4 }
        /Width:/ { w = $2 }
        /Height:/ { h = $2 }
        END { print int(x + w / 2), int(y + h / 2) }'
}

start_window_manager
POWERHOLD_MONITOR="sim:$work/session.txt" "$binary" -d &
pid=$!
begin_challenge

main=""
for round in 1 2 3; do
    await_summary "summary-$round" "in round $round"
    if [ -z "$main" ]; then
        # Its title may name the monitor after "T5 Powerhold".
        for id in $(xdotool search --onlyvisible --name '^T5 Powerhold'); do
            [ "$id" != "$summary" ] && main=$id
        done
        [ -n "$main" ] || fail "no main window"
    fi
    set -- $(centre "$summary") $(centre "$main")
    dx=$(($1 - $3)); dy=$(($2 - $4))
    # The frame's title bar may move the main window's centre by half its height.
    [ "${dx#-}" -le 15 ] && [ "${dy#-}" -le 15 ] \
        || fail "round $round: the summary's centre is $dx, $dy from the main window's"
    echo "round $round: summary centred ($dx, $dy)"
    if [ "$round" -lt 3 ]; then
        try_again
    else
        close_program
    fi
done
echo "PASS: screenshots in $out"

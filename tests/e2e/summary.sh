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
binary=$(readlink -f "$1")
out=$(mkdir -p "$2" && readlink -f "$2")
rm -f "$out"/*.png "$out"/debug.html
work=$(mktemp -d)
wm_pid=""
trap '[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null; rm -rf "$work"' EXIT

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

. "$here/xwindows.sh"

fail() {
    echo "FAIL: $*" >&2
    [ -f "$out/debug.html" ] && tail -n 30 "$out/debug.html" >&2
    exit 1
}

# Prints "X Y" of the centre of a window on the screen, its frame left out.
centre() { # window
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $4 }
        /Absolute upper-left Y:/ { y = $4 }
        /Width:/ { w = $2 }
        /Height:/ { h = $2 }
        END { print int(x + w / 2), int(y + h / 2) }'
}

openbox --sm-disable > "$work/openbox.txt" 2>&1 &
wm_pid=$!
sleep 2
kill -0 "$wm_pid" 2>/dev/null || fail "openbox did not start: $(cat "$work/openbox.txt")"

# The program reads its icon and logo from the current directory.
cd "$(dirname "$binary")"
POWERHOLD_MONITOR="sim:$work/session.txt" "$binary" -d &
pid=$!
answer_log_file "$out/debug.html"
type_weight 150
start_challenge

main=""
for round in 1 2 3; do
    summary=$(window_sized 412x292) || fail "round $round: no summary dialog"
    if [ -z "$main" ]; then
        # Its title may name the monitor after "T5 Powerhold".
        for id in $(xdotool search --onlyvisible --name '^T5 Powerhold'); do
            [ "$id" != "$summary" ] && main=$id
        done
        [ -n "$main" ] || fail "no main window"
    fi
    sleep 1
    shoot "summary-$round"
    set -- $(centre "$summary") $(centre "$main")
    dx=$(($1 - $3)); dy=$(($2 - $4))
    # The frame's title bar may move the main window's centre by half its height.
    [ "${dx#-}" -le 15 ] && [ "${dy#-}" -le 15 ] \
        || fail "round $round: the summary's centre is $dx, $dy from the main window's"
    echo "round $round: summary centred ($dx, $dy)"
    if [ "$round" -lt 3 ]; then
        click "$summary" 138 251 # "Try Again"
        window_gone "$summary" || fail "round $round: the summary stays"
    else
        click "$summary" 268 251 # "Close"
    fi
done

status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
echo "PASS: screenshots in $out"

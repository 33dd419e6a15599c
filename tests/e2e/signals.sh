#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Ends the real program with SIGTERM, SIGINT and SIGHUP, as a logout, kill, Ctrl+C or a closed
# terminal would: at any point it must end as "Close" does, with status 0 and the exit row last
# in its debug log. Runs on a virtual display against the simulated rower: once in the middle of
# a challenge for each signal, and once while the configuration dialog waits for the rower.
#
# usage: signals.sh POWERHOLD_BINARY OUTPUT_FOLDER
set -eu

here=$(dirname "$(readlink -f "$0")")
binary=$(readlink -f "$1")
out=$(mkdir -p "$2" && readlink -f "$2")
rm -f "$out"/*.html "$out"/*.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Warm up for two seconds, then row above 80 W for ten minutes.
cat > "$work/session.txt" <<'SESSION'
0,0
2,100
600,130
SESSION

. "$here/xwindows.sh"

fail() {
    echo "FAIL: $*" >&2
    [ -n "${log:-}" ] && [ -f "$log" ] && tail -n 30 "$log" >&2
    exit 1
}

# Waits up to 20 s for a row with this text in the log.
wait_for_row() { # text
    for _ in $(seq 1 40); do
        grep -q "$1" "$log" 2>/dev/null && return 0
        sleep 0.5
    done
    return 1
}

end_with() { # SIGNAL WHEN: "challenge" or "configuration"
    log="$out/$1-$2.html"
    POWERHOLD_MONITOR="sim:$work/session.txt" "$binary" -d 2> "$work/stderr.txt" &
    pid=$!
    answer_log_file "$log"
    if [ "$2" = challenge ]; then
        type_weight 150
        start_challenge
        wait_for_row APPSTATE_GAMEON || fail "$1: the challenge did not begin"
    else
        window_sized 412x292 > /dev/null || fail "$1: no configuration dialog"
    fi
    shoot "$1-$2"
    kill -s "$1" "$pid"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "$1 during the $2: exit status $status"
    last_state=$(grep -o '<TD>[^<]*</TD>' "$log" | tail -n 4 | sed -n 2p)
    [ "$last_state" = "<TD>APPSTATE_EXIT</TD>" ] || fail "$1: last row is not APPSTATE_EXIT"
    grep -q "<TD>Ending on a termination signal</TD>" "$log" || fail "$1: no row names the signal"
    if grep -v -e XDG_RUNTIME_DIR -e "^Powerhold: monitor " "$work/stderr.txt"; then
        fail "$1: messages on standard error"
    fi
    echo "$1 during the $2: status 0, exit row last"
}

# The program reads its icon and logo from the current directory.
cd "$(dirname "$binary")"
end_with TERM challenge
end_with INT challenge
end_with HUP challenge
end_with TERM configuration
echo "PASS: screenshots in $out"

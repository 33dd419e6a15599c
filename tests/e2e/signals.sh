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
. "$here/common.sh"
prepare "$1" "$2"

# Warm up for two seconds, then row above 80 W for ten minutes.
write_session 0,0 2,100 600,130

end_with() { # SIGNAL WHEN: "challenge" or "configuration"
    log="$out/$1-$2.html"
    POWERHOLD_MONITOR="sim:$work/session.txt" "$binary" -d 2> "$work/stderr.txt" &
    pid=$!
    if [ "$2" = challenge ]; then
        begin_challenge
        log_shows APPSTATE_GAMEON || fail "$1: the challenge did not begin"
    else
        answer_log_file "$log"
        window_sized 412x292 > /dev/null || fail "$1: no configuration dialog"
    fi
    shoot "$1-$2"
    kill -s "$1" "$pid"
    program_ends "$1 during the $2"
    check_exit_row_last "$1"
    grep -q "<TD>Ending on a termination signal</TD>" "$log" || fail "$1: no row names the signal"
    check_quiet_stderr "$work/stderr.txt" "after $1"
    echo "$1 during the $2: status 0, exit row last"
}

end_with TERM challenge
end_with INT challenge
end_with HUP challenge
end_with TERM configuration
echo "PASS: screenshots in $out"

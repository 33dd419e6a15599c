#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program keeps the screen awake through what a private session bus offers, played by
# python3-dbusmock (tests/desktop/): nothing is held while the configuration dialog or a summary
# waits, the hold is taken at "Start!" and again at "Try Again", and it is given back when the
# summary shows and when a signal ends the program mid-challenge. With nothing on the bus that
# could hold the screen, the program says nothing about it. Runs on a virtual display against the
# simulated rower.
#
# usage: awake.sh POWERHOLD_BINARY OUTPUT_FOLDER
set -eu

here=$(dirname "$(readlink -f "$0")")
. "$here/common.sh"
prepare "$1" "$2"
desktop="$here/../desktop"
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# Two rounds: a rise above 80 W, a few seconds of rowing, a fade below it and a rest.
write_session 0,0 2,100 5,110 6,60 11,70 14,100 17,110 18,60 24,60

dbus-daemon --session --nofork --print-address=1 >"$work/session-bus" &
started_helper $!
await_lines "$work/session-bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/session-bus")
export DBUS_SESSION_BUS_ADDRESS

# Starts a mock of SERVICE ("portal" or "screensaver") on the bus, its calls logged in $calls
# (named after RUN), and waits until it is there. Sets $service and $main_path, and $mock_pid.
start_desktop() { # SERVICE RUN
    calls="$out/$2-calls.log"
    case "$1" in
    portal)
        service=org.freedesktop.portal.Desktop
        main_path=/org/freedesktop/portal/desktop
        template=inhibitportal.py ;;
    screensaver)
        service=org.freedesktop.ScreenSaver
        main_path=/org/freedesktop/ScreenSaver
        template=screensaver.py ;;
    esac
    "$python" -m dbusmock --session --template "$desktop/$template" --logfile "$calls" \
        >"$out/$2-mock.log" 2>&1 &
    mock_pid=$!
    started_helper "$mock_pid"
    for _ in $(seq 1 50); do
        gdbus introspect --session -d "$service" -o "$main_path" >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    fail "the mock $1 did not start: $(cat "$out/$2-mock.log")"
}

# How many holds the mock has given and not been given back.
holds() {
    gdbus call --session -d "$service" -o "$main_path" -m org.freedesktop.DBus.Mock.Holds \
        | grep -o "'[^']*'" | wc -l
}

# How often the program asked the mock for a hold.
inhibits() {
    grep -c ' Inhibit ' "$calls" || true
}

# Waits up to 10 s until the mock holds N holds.
holds_become() { # N WHEN
    for _ in $(seq 1 50); do
        [ "$(holds)" -eq "$1" ] && return 0
        sleep 0.2
    done
    fail "$2: $(holds) holds, not $1"
}

# Fails unless the program has asked for N holds so far.
asked() { # N WHEN
    [ "$(inhibits)" -eq "$1" ] || fail "$2: asked for $(inhibits) holds, not $1"
}

start_program() { # LOG
    log="$out/$1.html"
    errors="$work/stderr.txt"
    POWERHOLD_MONITOR="sim:$work/session.txt" "$binary" -d 2>"$errors" &
    pid=$!
}

# Two challenges with the portal on the bus, ended by "Close".
start_desktop portal portal-rounds
start_program portal-rounds
answer_log_file "$log"
window_sized 412x292 >/dev/null || fail "no configuration dialog"
sleep 2 # ticks go on while the configuration dialog waits
asked 0 "while the configuration dialog waits"
type_weight 150
start_challenge
holds_become 1 "after Start!"
log_shows APPSTATE_GAMEON || fail "the challenge did not begin"
[ "$(holds)" -eq 1 ] || fail "not held during the challenge"
asked 1 "during the challenge"
for round in 1 2; do
    await_summary "awake-summary-$round" "in round $round"
    [ "$(holds)" -eq 0 ] || fail "round $round: still held while the summary shows"
    sleep 2 # ticks go on while the summary waits
    [ "$(holds)" -eq 0 ] || fail "round $round: held while the summary waits"
    asked "$round" "round $round: while the summary waits"
    if [ "$round" -eq 1 ]; then
        try_again
        holds_become 1 "after Try Again"
        asked 2 "after Try Again"
    fi
done
close_program
[ "$(holds)" -eq 0 ] || fail "held after Close"
check_rounds 2
check_quiet_stderr "$errors" "with the portal"
stop_helper "$mock_pid"
echo "portal: held from Start! to each summary, given back there"

# A signal in the middle of a challenge, with the portal or only the ScreenSaver on the bus.
for desktop_service in portal screensaver; do
    start_desktop "$desktop_service" "$desktop_service-term"
    start_program "$desktop_service-term"
    begin_challenge
    log_shows APPSTATE_GAMEON || fail "$desktop_service: the challenge did not begin"
    holds_become 1 "$desktop_service: during the challenge"
    kill -s TERM "$pid"
    program_ends "SIGTERM with $desktop_service"
    [ "$(holds)" -eq 0 ] || fail "$desktop_service: held after SIGTERM"
    asked 1 "$desktop_service: after SIGTERM"
    check_exit_row_last "SIGTERM with $desktop_service"
    check_quiet_stderr "$errors" "with $desktop_service"
    stop_helper "$mock_pid"
    echo "$desktop_service: held during the challenge, given back on SIGTERM"
done

# Nothing on the bus that holds the screen: a whole challenge, not a word about it.
start_program nothing
begin_challenge
await_summary awake-nothing "with nothing on the bus"
close_program
check_rounds 1
check_quiet_stderr "$errors" "with nothing on the bus"
echo "nothing on the bus: played and closed without a word"
echo "PASS: screenshots in $out"

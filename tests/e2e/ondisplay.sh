#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on a virtual X display of its own and ends with the command's exit status.
#
# Xvfb chooses a free display number itself (-displayfd) by trying to listen on it, and only a
# client with this run's cookie may connect. The server is stopped and waited for before the
# script ends, so the next test can never meet a server that is still shutting down. xvfb-run -a
# does neither: it picks the number from the lock files in /tmp and leaves its server to end on
# its own, and a test that started in that moment could be given a display nobody could reach.
#
# -noreset keeps the server as it is when its last client leaves. Otherwise it resets itself
# then, and a program that connects in those milliseconds is refused: one connection in ten
# failed that way here, connecting again right after the last one left. A test starts the program
# more than once, and xdotool comes and goes between.
#
# usage: ondisplay.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
set -eu
screen=$1
shift

dir=$(mktemp -d)
server=""
stop_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The server accepts every cookie in its file whatever display it names; the client looks its
# cookie up by the display's number, which is known only once the server listens.
cookie=$(mcookie)
: >"$dir/auth"
xauth -q -f "$dir/auth" add :0 . "$cookie"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -auth "$dir/auth" \
    3>"$dir/display" 2>"$dir/server.log" &
server=$!

# The number is written with its newline once the server accepts connections.
for _ in $(seq 1 100); do
    [ "$(wc -l <"$dir/display")" -ge 1 ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
display=$(head -n 1 "$dir/display")
if [ -z "$display" ]; then
    echo "ondisplay.sh: Xvfb did not start within 10 s:" >&2
    cat "$dir/server.log" >&2
    exit 1
fi
xauth -q -f "$dir/auth" add ":$display" . "$cookie"

status=0
DISPLAY=":$display" XAUTHORITY="$dir/auth" "$@" || status=$?
exit "$status"

#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Ends the real program with a signal while its monitor behind a serial server is out of reach:
# while a connection to the server is being made and never completes (a loopback server with a
# full backlog, whose SYNs the kernel drops), and while the server's host name is being looked
# up behind a name server that never answers (in a network namespace of its own). Each time the
# program must end as "Close" does, with status 0, and not wait for the connection or the lookup.
# The time each exit took is printed, not judged. Runs offscreen: the configuration dialog is up.
#
# usage: exitwhilewaiting.sh POWERHOLD_BINARY [RUNS]
set -eu

here=$(dirname "$(readlink -f "$0")")
. "$here/common.sh"
binary=$(readlink -f "$1")
runs=${2:-4}
make_scratch
errors="$work/stderr.txt"
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$work/config"
unset POWERHOLD_MONITOR

# Waits up to 20 s for the command to succeed.
await() { # command...
    for _ in $(seq 1 200); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Starts the program, waits until ready_test PID holds, sends the signal and checks the end.
end_while() { # WHAT MONITOR SIGNAL READY_TEST
    "$binary" --monitor "$2" 2> "$errors" &
    pid=$!
    await "$4" "$pid" || fail "$1: the program never got that far"
    sent=$(date +%s%N)
    kill -s "$3" "$pid"
    # A guard against a program that never ends, not a measure of speed.
    for _ in $(seq 1 1000); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.02
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid"
        fail "$1: SIG$3 did not end the program within 20 s"
    fi
    program_ends "$1: SIG$3"
    ended=$(date +%s%N)
    echo "$1: SIG$3, status 0 after $(((ended - sent) / 1000000)) ms"
}

# True while the program has a connection under way to the full server.
connecting() { # PID
    ss -tnpH state syn-sent "dport = :$port" | grep -q "pid=$1,"
}

# True once the name server has been asked.
looking_up() { # PID
    grep -q query "$work/dns.log"
}

if [ "${3:-}" = "--in-namespace" ]; then
    # Here only loopback exists, and the system's resolver asks the silent server on it.
    ip link set lo up
    printf 'nameserver 127.0.0.1\noptions timeout:30 attempts:2\n' > "$work/resolv.conf"
    mount --bind "$work/resolv.conf" /etc/resolv.conf
    python3 "$here/../net/silentnameserver.py" > "$work/dns.log" &
    started_helper $!
    await grep -q ready "$work/dns.log" || fail "the silent name server did not start"
    i=0
    while [ "$i" -lt "$runs" ]; do
        : > "$work/dns.log"
        end_while "lookup under way" tcp:erg-bridge.test:4001 TERM looking_up
        i=$((i + 1))
    done
    exit 0
fi

python3 "$here/../net/fullbacklog.py" > "$work/port.txt" &
started_helper $!
await test -s "$work/port.txt" || fail "the full server did not start"
port=$(cat "$work/port.txt")

i=0
while [ "$i" -lt "$runs" ]; do
    end_while "connection under way" "tcp:127.0.0.1:$port" TERM connecting
    i=$((i + 1))
done
end_while "connection under way" "tcp:127.0.0.1:$port" INT connecting
end_while "connection under way" "tcp:127.0.0.1:$port" HUP connecting

# The same behind a name server that never answers, where a namespace of our own can be made.
if unshare -rnm true 2>/dev/null; then
    unshare -rnm "$0" "$1" "$runs" --in-namespace || exit 1
else
    echo "SKIP: no network namespace of our own here, so no silent name server"
fi
echo PASS

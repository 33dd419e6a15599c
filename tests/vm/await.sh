# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the test guest's scripts: waiting on a condition with a bound, never a fixed sleep.

# Waits up to SECONDS, looking every fifth of a second, until COMMAND succeeds.
await() { # SECONDS COMMAND [ARGUMENT...]
    deadline=$(($(date +%s) + $1))
    shift
    until "$@"; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test that needs the test guest's real kernel, udevd and bluetoothd (tests/vm/run.sh),
# and skips it anywhere else with status 77 and a line saying where it runs.
#
# usage: inguest.sh COMMAND [ARGUMENT...]
if [ "${POWERHOLD_VM_GUEST:-}" != 1 ] || [ ! -w /dev/uhid ]; then
    echo "SKIP: runs only in the test guest: tests/vm/run.sh"
    exit 77
fi
exec "$@"

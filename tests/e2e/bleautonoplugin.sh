#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# "auto" on a computer whose Bluetooth is on (the mock BlueZ of tests/ble/ftmsrower.py, a rower
# in reach), with the program installed without its plugins: a copy of it alone in a folder of
# the scratch folder, where the folder of its plugins does not exist. Over several of the
# search's looks, standard error says once why no Bluetooth rower is looked for, naming the
# plugin's file and the loader's reason, and says nothing else; the simulated rower plays the
# challenge begun after them, and SIGTERM ends the program with status 0.
#
# usage: bleautonoplugin.sh POWERHOLD_BINARY OUTPUT_FOLDER
set -eu

here=$(dirname "$(readlink -f "$0")")
. "$here/common.sh"
prepare "$1" "$2"
errors="$out/stderr.txt"

start_mock_bluez C0:FF:EE:00:00:01
mkdir -p "$work/prefix/bin" "$work/config"
cp "$binary" "$work/prefix/bin/powerhold"

env -u POWERHOLD_MONITOR XDG_CONFIG_HOME="$work/config" "$work/prefix/bin/powerhold" \
    2>"$errors" &
pid=$!
# The search looks every 3.5 s: three looks or more.
sleep 11
type_weight 150
start_challenge
window_named "T5 Powerhold \\(simulated rower\\)" >/dev/null \
    || fail "no window titled \"T5 Powerhold (simulated rower)\""
shoot searching
kill -s TERM "$pid"
program_ends "SIGTERM"

missing="^Powerhold: auto looks for no Bluetooth rower: the plugin $work/prefix/[^ ]*/ble\.so cannot be loaded: The shared library was not found\.\$"
[ "$(grep -c "$missing" "$errors")" -eq 1 ] || fail "standard error does not say once why"
if grep -v -e XDG_RUNTIME_DIR -e "^Powerhold: monitor auto (the default): no monitor on USB" \
    -e "$missing" "$errors"; then
    fail "other messages on standard error"
fi
echo "PASS: without its Bluetooth plugin, auto said once why it looks for no Bluetooth rower"

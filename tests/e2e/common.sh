# SPDX-License-Identifier: GPL-3.0-or-later
# What the end-to-end scripts share, sourced by each once it has read its arguments: the output
# and scratch folders, failing with the end of the logs, the helper processes started beside the
# program, the steps to a challenge and out of its summary, and the checks on the debug log. Also
# brings in the window helpers of xwindows.sh.

# The folder of the end-to-end scripts; the emulated devices' own scripts lie beside it.
e2e_dir=$(dirname "$(readlink -f "$0")")
. "$e2e_dir/xwindows.sh"

# A scratch folder ($work) removed at the exit, when the helpers still running are stopped.
make_scratch() {
    work=$(mktemp -d)
    trap finish EXIT
}

# Sets up a run of the program at PROGRAM: the output folder ($out) without what an earlier run
# left there, the debug log's path in it ($log), a scratch folder ($work) removed at the exit,
# and the program's folder as the current one, where it reads its icon and logo.
prepare() { # PROGRAM OUTPUT_FOLDER
    binary=$(readlink -f "$1")
    out=$(mkdir -p "$2" && readlink -f "$2")
    rm -f "$out"/*.html "$out"/*.png "$out"/*.log "$out"/*.txt
    log="$out/debug.html"
    make_scratch
    cd "$(dirname "$binary")" || exit 1
}

# The processes started beside the program, the latest first. At the exit those still running
# are stopped, and so is the program if the script ended before it did.
helpers=""
pid=""
finish() {
    for child in $helpers $pid; do
        kill "$child" 2>/dev/null || true
    done
    rm -rf "$work"
}

started_helper() { # PID
    helpers="$1 $helpers"
}

stop_helper() { # PID
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    helpers=$(echo " $helpers " | sed "s/ $1 / /")
}

# Says what went wrong, with the end of the debug log, of $record (the emulated monitor's own
# record, where a script keeps one) and all of $errors (the program's standard error, where a
# script keeps it), and ends the script. The screen as it stood goes to failure.png in the output
# folder, for a wait that ran out on a window that never came. A script that knows more about
# its devices defines describe_devices, whose lines come last.
log=""
record=""
errors=""
fail() {
    echo "FAIL: $*" >&2
    [ -n "${DISPLAY:-}" ] && [ -n "${out:-}" ] && shoot failure
    [ -n "$log" ] && [ -f "$log" ] && tail -n 40 "$log" >&2
    [ -n "$record" ] && [ -f "$record" ] && tail -n 20 "$record" >&2
    [ -n "$errors" ] && [ -f "$errors" ] && cat "$errors" >&2
    command -v describe_devices >/dev/null && describe_devices >&2
    exit 1
}

# Writes the simulated session, one "seconds,watts" point an argument, to $work/session.txt.
write_session() { # POINT...
    printf '%s\n' "$@" >"$work/session.txt"
}

# Waits up to 10 s until a helper has printed N lines (1 without N) into a file, such as the
# device it plays; whoever reads them checks what came.
await_lines() { # FILE [N]
    for _ in $(seq 1 50); do
        [ "$(wc -l 2>/dev/null <"$1" || echo 0)" -ge "${2:-1}" ] && break
        sleep 0.2
    done
}

# prepare for the scripts that play powerhold-emulator, whose arguments are the same.
prepare_with_emulator() { # PROGRAM EMULATOR OUTPUT_FOLDER [serial|tcp]
    emulator=$(readlink -f "$2")
    transport=${4:-serial}
    prepare "$1" "$3"
}

# Starts powerhold-emulator ($emulator) on the session with its record in the output folder and
# waits for the device it plays: a pseudo-terminal, or with $transport tcp a loopback port ($port,
# any free one while it is 0). Sets $device and $emulator_pid.
port=0
start_emulator() { # RECORD [ARGUMENT...]
    record="$out/$1"
    shift
    [ "$transport" = tcp ] && set -- --tcp "$port" "$@"
    rm -f "$work/device"
    "$emulator" --session "$work/session.txt" --verbose "$@" >"$work/device" 2>"$record" &
    emulator_pid=$!
    started_helper "$emulator_pid"
    await_lines "$work/device"
    device=$(head -n 1 "$work/device")
    if [ "$transport" = tcp ]; then
        echo "$device" | grep -qE '^127\.0\.0\.1:[0-9]+$' || fail "the emulator gave no port: '$device'"
        port=${device##*:}
    else
        [ -c "$device" ] || fail "the emulator gave no device: '$device'"
    fi
}

# Starts a rowing monitor on USB on the session, its record in the output folder ($record), and
# waits for the node it plugged the monitor in as ($node). TESTBED is powerhold-usb-testbed, which
# plays it on umockdev's test bed in a folder ($testbed_dir) where a program sees it only when
# run through $on_testbed; or powerhold-uhid-monitor, which makes it through a real kernel's uhid
# (in the test guest, as root), where every program sees it ($on_testbed is empty). Sets
# $testbed_pid: SIGUSR1 pulls the monitor out, SIGUSR2 plugs it in again as the next hidraw node.
start_usb_testbed() { # TESTBED
    record="$out/testbed.log"
    case "$(basename "$1")" in
    powerhold-uhid-monitor)
        "$1" --session "$work/session.txt" >"$work/testbed" 2>"$record" &
        testbed_pid=$!
        started_helper "$testbed_pid"
        await_lines "$work/testbed" 1
        testbed_dir=""
        node=$(sed -n 1p "$work/testbed")
        on_testbed=""
        [ -c "$node" ] || fail "the kernel made no node for the monitor: '$node'"
        ;;
    *)
        # Under AddressSanitizer, a program started with umockdev's preload library has that
        # library before the sanitizer's runtime in its list.
        export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
        umockdev-wrapper "$1" --session "$work/session.txt" >"$work/testbed" 2>"$record" &
        testbed_pid=$!
        started_helper "$testbed_pid"
        await_lines "$work/testbed" 2
        testbed_dir=$(sed -n 1p "$work/testbed")
        node=$(sed -n 2p "$work/testbed")
        on_testbed=umockdev-wrapper
        [ -d "$testbed_dir" ] || fail "the test bed gave no folder: '$testbed_dir'"
        ;;
    esac
}

# The object path of the Bluetooth rower at ADDRESS on the mock BlueZ.
device_path() { # ADDRESS
    echo "/org/bluez/hci0/dev_$(echo "$1" | tr : _)"
}

# Starts a private D-Bus that stands in for the system bus, with a mock BlueZ on it
# (python3-dbusmock with tests/ble/ftmsrower.py, given PARAMETERS where there are any; what it
# prints in the output folder's mock.log), and waits up to 10 s until the rower at ADDRESS is on
# it. Sets $python, the interpreter that has dbusmock, for the rowers' own scripts.
start_mock_bluez() { # ADDRESS [PARAMETERS]
    python=/usr/bin/python3
    [ -x "$python" ] || python=python3
    dbus-daemon --session --nofork --print-address=1 >"$work/bus" &
    started_helper $!
    await_lines "$work/bus"
    DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$work/bus")
    # Qt asks the running bluetoothd for its version to choose its BlueZ D-Bus backend.
    BLUETOOTH_FORCE_DBUS_LE_VERSION=5.66
    export DBUS_SYSTEM_BUS_ADDRESS BLUETOOTH_FORCE_DBUS_LE_VERSION
    awaited=$(device_path "$1")
    if [ $# -ge 2 ]; then set -- --parameters "$2"; else set --; fi
    "$python" -m dbusmock --system --template "$e2e_dir/../ble/ftmsrower.py" "$@" \
        >"$out/mock.log" 2>&1 &
    started_helper $!
    for _ in $(seq 1 50); do
        gdbus introspect --system -d org.bluez -o "$awaited" >/dev/null 2>&1 && break
        sleep 0.2
    done
}

# Plays the rower at ADDRESS on the mock BlueZ with tests/ble/notifier.py: RATE notifications a
# second at the power written in WATTS_FILE, each one written to RECORD.
start_notifier() { # ADDRESS RATE WATTS_FILE RECORD
    "$python" "$e2e_dir/../ble/notifier.py" "$@" &
    started_helper $!
}

# Starts openbox, for the scripts where the windows' placement matters.
start_window_manager() {
    openbox --sm-disable >"$out/openbox.txt" 2>&1 &
    wm_pid=$!
    started_helper "$wm_pid"
    sleep 2
    kill -0 "$wm_pid" 2>/dev/null || fail "openbox did not start: $(cat "$out/openbox.txt")"
}

# Waits up to 60 s until the debug log holds a text at least N times (once without N).
log_shows() { # TEXT [N]
    for _ in $(seq 1 120); do
        found=$(grep -c "$1" "$log" 2>/dev/null) || found=0
        [ "$found" -ge "${2:-1}" ] && return 0
        sleep 0.5
    done
    return 1
}

# Answers the save dialog with the debug log's path, types a weight of 150 and presses "Start!".
begin_challenge() {
    answer_log_file "$log"
    type_weight 150
    start_challenge
}

# Waits for the summary ($summary) and takes a screenshot of it once it is drawn.
await_summary() { # SCREENSHOT [WHEN]
    summary=$(window_sized 412x292) || fail "no summary dialog${2:+ $2}"
    sleep 1
    shoot "$1"
}

# "Try Again" on the summary, which must go.
try_again() {
    click "$summary" 138 251
    window_gone "$summary" || fail "the summary stays after \"Try Again\""
}

# Waits for the program to end, which it must do with status 0.
program_ends() { # [WHEN]
    status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "${1:+$1: }exit status $status"
}

# "Close" on the summary, which ends the program.
close_program() {
    click "$summary" 268 251
    program_ends
}

# The debug log's state rows: N whole challenges, then the exit.
check_rounds() { # N
    [ -f "$log" ] || fail "no debug log"
    states=$(grep -o 'APPSTATE_[A-Z]*' "$log" | tr '\n' ' ')
    whole_round="APPSTATE_CONFIGURED APPSTATE_CAPTUREBOGUSWATTS APPSTATE_WAITFORVALIDWATTS APPSTATE_WAITFORTARGETWATTS APPSTATE_GAMEON APPSTATE_GAMEOVER "
    expected_states=""
    for _ in $(seq 1 "$1"); do
        expected_states="$expected_states$whole_round"
    done
    [ "$states" = "${expected_states}APPSTATE_EXIT " ] || fail "state rows: $states"
}

# The debug log's reasons for the end of each challenge, each followed by "|".
check_reasons() { # REASONS
    reasons=$(grep -o 'Game over due to [a-z ]*' "$log" | tr '\n' '|')
    [ "$reasons" = "$1" ] || fail "reason rows: $reasons"
}

# The rows of the monitor's identity in the debug log.
check_identity() { # FIRMWARE HARDWARE SERIAL_NUMBER
    grep -q "FW: $1" "$log" || fail "no firmware row"
    grep -q "HW: $2" "$log" || fail "no hardware row"
    grep -q "SN: $3" "$log" || fail "no serial number row"
}

# Polling went on after its first error: at least ten replies came after the error row.
check_replies_after_error() { # WHAT THEY CAME AFTER
    replies=$(sed -n '/T5Erg::PollThread->Error/,$p' "$log" | grep -c 'RX from KV:' || true)
    [ "$replies" -ge 10 ] || fail "only $replies replies after $1"
}

# The exit row is the debug log's last.
check_exit_row_last() { # [WHEN]
    last_state=$(grep -o '<TD>[^<]*</TD>' "$log" | tail -n 4 | sed -n 2p)
    [ "$last_state" = "<TD>APPSTATE_EXIT</TD>" ] \
        || fail "${1:+$1: }last row is not APPSTATE_EXIT: $last_state"
}

# Nothing in the program's standard error but the line that names its monitor (and the display's
# word on XDG_RUNTIME_DIR).
check_quiet_stderr() { # FILE [WHEN]
    if grep -v -e XDG_RUNTIME_DIR -e "^Powerhold: monitor " "$1"; then
        fail "messages on standard error${2:+ $2}"
    fi
}

# Under "auto": the Bluetooth rower that the program's CHOICE names (as it words it) took over
# from the simulated rower before the challenge began, which played on the rower's 150 W. The
# debug log's "Monitor" rows and standard error name it, and standard error holds nothing else
# but Qt's Bluetooth lines.
check_bluetooth_takeover() { # CHOICE
    monitors=$(grep -A1 '<TD>Monitor</TD>' "$log" | grep -o 'auto (the default)[^<]*' \
        | sed 's/&quot;/"/g' | tr '\n' '|')
    [ "$monitors" = "auto (the default): no monitor on USB, so the simulated rower|auto (the default): $1|" ] \
        || fail "Monitor rows: $monitors"
    grep -qxF "Powerhold: monitor auto (the default): $1" "$errors" \
        || fail "standard error does not name the rower"
    if grep -v -e XDG_RUNTIME_DIR -e "^Powerhold: monitor " -e "^Powerhold: $1\$" \
        -e "^qt\.bluetooth" "$errors"; then
        fail "other messages on standard error"
    fi
    switched=$(grep -n '<TD>Monitor</TD>' "$log" | sed -n '2s/:.*//p')
    began=$(grep -n APPSTATE_GAMEON "$log" | head -n 1 | cut -d: -f1)
    [ "$began" -gt "$switched" ] || fail "the challenge began before the rower took over"
    sed -n "$switched,\$p" "$log" | grep -q 'Power\[150\]' || fail "no reply with the rower's 150 W"
}

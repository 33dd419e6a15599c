# SPDX-License-Identifier: GPL-3.0-or-later
# Shell helpers for driving Powerhold's windows on an X display with xdotool; sourced through
# common.sh by the end-to-end scripts, whose $out is the folder for screenshots.

# Waits up to 30 s for a visible window with this exact title and prints its id.
window_named() {
    for _ in $(seq 1 60); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.5
    done
    return 1
}

# The program's windows: the main window's title says when the rower is simulated.
program_windows='^T5 Powerhold( \((simulated rower|virtual erg)\))?$'

# Waits up to 60 s for a visible window of the program of the given size and prints its id.
window_sized() {
    for _ in $(seq 1 120); do
        for id in $(xdotool search --onlyvisible --name "$program_windows" 2>/dev/null); do
            size=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')
            [ "$size" = "$1" ] && { echo "$id"; return 0; }
        done
        sleep 0.5
    done
    return 1
}

# Waits up to 30 s until the window with this id is no longer visible.
window_gone() {
    for _ in $(seq 1 60); do
        xdotool search --onlyvisible --name "$program_windows" 2>/dev/null | grep -qx "$1" || return 0
        sleep 0.5
    done
    return 1
}

click() { # window x y
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

shoot() {
    import -window root "$out/$1.png" || true
}

# Whether the window with this id and exact title is still visible.
window_shown() { # id title
    xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | grep -qx "$1"
}

# Types the log file's path into the save dialog and confirms it. On a slow machine the dialog's
# completion list, fed by a file listing that comes late, can open as the path is typed and take
# the Return itself (it only closes); while the dialog stays up 10 s after a Return, Return is
# pressed again, as a rower would.
answer_log_file() { # path
    logfile=$(window_named "Log File") || fail "no log-file dialog"
    xdotool windowfocus --sync "$logfile"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$1"
    for _ in 1 2 3; do
        xdotool key Return
        for _ in $(seq 1 20); do
            window_shown "$logfile" "Log File" || return 0
            sleep 0.5
        done
    done
    fail "the log-file dialog stays after Return"
}

# Types a weight into the configuration dialog; "Start!" is pressed by start_challenge.
type_weight() { # weight
    config=$(window_sized 412x292) || fail "no configuration dialog"
    xdotool windowfocus --sync "$config"
    click "$config" 193 123 # the weight entry
    xdotool type --delay 50 "$1"
}

start_challenge() {
    click "$config" 196 259 # "Start!"
}

# Window look-ups for the scripted tests of the program (sourced; needs
# $app_pid, xdotool and a display).

# Every wait and time limit of the scripts is multiplied by this: a
# sanitized build starts several times slower (scripts/sanitize.sh sets it).
slow="${VYR_TEST_SLOWDOWN:-1}"

window_of_size() {  # prints the id of a window of the app with this size
    local id
    for id in $(xdotool search --pid "$app_pid" 2>/dev/null); do
        if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: $1\$"; then
            echo "$id"; return 0
        fi
    done
    return 1
}

wait_for_window() {  # size, seconds
    local i
    for i in $(seq 1 $(( $2 * 10 * slow ))); do
        window_of_size "$1" && return 0
        sleep 0.1
    done
    return 1
}

# Moves the pointer to a point of the screen and clicks there. The first
# click after the pointer came into a window is lost when the program takes
# it too soon after the pointer's arrival (seen on busy machines and in a
# sanitized build); the pause before it grows with the build's slowdown.
move_and_click() {  # [--window id] x y: as xdotool mousemove takes them
    xdotool mousemove "$@"
    sleep "$(awk -v s="$slow" 'BEGIN { print 0.2 * s }')"
    xdotool click 1
}

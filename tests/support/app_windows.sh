# Window look-ups for the scripted tests of the program (sourced; needs
# $app_pid, xdotool and a display).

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
    for i in $(seq 1 $(( $2 * 10 ))); do
        window_of_size "$1" && return 0
        sleep 0.1
    done
    return 1
}

#!/usr/bin/env bash
# The interactive start-up road on a private X server: splash with its
# progress bar, the mode choice, the main window "VYR - Velmora"; a VYR of
# another home runs beside it; a second instance of the same home leaves at
# once while the first runs, and brings the first window forward; closing the
# window quits.
# Runs once with openbox and once on a bare X server without a window manager.
set -u
vyr="$1"
out="$2/app_startup_road"

if [ -z "${VYR_ROAD_INNER:-}" ]; then
    rm -rf "$out"
    mkdir -p "$out"
    rc=0
    for wm in openbox none; do
        VYR_ROAD_INNER=1 VYR_ROAD_WM=$wm xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
            bash "$0" "$1" "$2" || rc=1
    done
    exit $rc
fi

wm_pid=""
if [ "$VYR_ROAD_WM" = openbox ]; then
    openbox >/dev/null 2>&1 &
    wm_pid=$!
    sleep 0.5
fi
tag="$VYR_ROAD_WM"
home="$(mktemp -d /tmp/vyr-road-home-XXXXXX)"
other_home="$(mktemp -d /tmp/vyr-road-other-XXXXXX)"
app_pid=""
other_pid=""
cleanup() {
    [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null && wait "$other_pid" 2>/dev/null
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    rm -rf "$home" "$other_home"
}
trap cleanup EXIT
fail() { echo "FAIL ($tag): $*"; exit 1; }

shot() { import -window root "$out/$tag-$1.png"; }

# Standard deviation of a screen region: clearly above 0 when it shows something.
painted() {  # picture, region
    local sd
    sd=$(convert "$1" -crop "$2" +repage -format "%[fx:standard_deviation]" info:)
    awk -v s="$sd" 'BEGIN { exit !(s > 0.02) }'
}
not_blank() {
    painted "$out/$tag-$1.png" "$2" || fail "$1 looks blank in $2"
}

. "$(dirname "$0")/../support/app_windows.sh"

export HOME="$home" JACK_NO_START_SERVER=1 VYR_LICENSE_SERVER="http://127.0.0.1:9"
unset JACK_DEFAULT_SERVER

# A VYR of another home (another user, or the user's own VYR beside a test
# run) is already running: it does not keep this one from starting.
HOME="$other_home" "$vyr" &
other_pid=$!
app_pid=$other_pid
wait_for_window 480x320 10 >/dev/null || fail "the VYR of another home shows no splash"

"$vyr" &
app_pid=$!
start=$(date +%s.%N)

splash=$(wait_for_window 480x320 10) || fail "no 480x320 splash beside the VYR of another home"
eval "$(xdotool getwindowgeometry --shell "$splash")"
sx=$X; sy=$Y
# Its splash and mode choice would lie on top of this one's: it goes at once
# (a clean quit of it took longer than this splash lasts on a busy machine).
kill -KILL "$other_pid"
wait "$other_pid" 2>/dev/null
other_pid=""
sleep 0.5
# The picture is taken as import starts; writing it may outlast the splash.
xdotool getwindowgeometry "$splash" >/dev/null 2>&1 || fail "the splash closed before it could be seen"
shot splash
not_blank splash "480x320+$sx+$sy"

# A second instance without --shot leaves at once and changes nothing.
t0=$(date +%s.%N)
timeout $(( 10 * slow )) "$vyr" >/dev/null 2>&1
second_rc=$?
t1=$(date +%s.%N)
[ $second_rc -eq 0 ] || fail "second instance exited with $second_rc"
awk -v a="$t0" -v b="$t1" -v s="$slow" 'BEGIN { exit !(b - a < 5 * s) }' || fail "second instance took too long"
kill -0 "$app_pid" 2>/dev/null || fail "first instance ended"

mode=$(wait_for_window 900x620 10) || fail "no 900x620 mode choice"
ended=$(date +%s.%N)
awk -v a="$start" -v b="$ended" -v s="$slow" 'BEGIN { d = b - a; exit !(d > 2.4 && d < 10 * s) }' || fail "splash lasted $(awk -v a="$start" -v b="$ended" 'BEGIN{print b-a}') s"
window_of_size 480x320 >/dev/null && fail "splash still open with the mode choice"
sleep 0.3
shot mode
eval "$(xdotool getwindowgeometry --shell "$mode")"
not_blank mode "900x620+$X+$Y"
mx=$X; my=$Y

# The manual card: (460, 176, 400, 392) inside the window.
move_and_click $((mx + 660)) $((my + 400))

main=""
for i in $(seq 1 $(( 50 * slow ))); do
    main=$(xdotool search --pid "$app_pid" --name '^VYR - Velmora$' 2>/dev/null | head -1)
    [ -n "$main" ] && window_of_size 1440x900 >/dev/null && break
    sleep 0.1
done
[ -n "$main" ] || fail "no main window titled VYR - Velmora"
for i in $(seq 1 $(( 50 * slow ))); do   # the choice closes as the window opens
    window_of_size 900x620 >/dev/null || break
    sleep 0.1
done
window_of_size 900x620 >/dev/null && fail "mode choice still open"
main=$(window_of_size 1440x900) || fail "main window is not 1440x900"
eval "$(xdotool getwindowgeometry --shell "$main")"
# Its first painting may take a while on a busy machine or a sanitized build.
for i in $(seq 1 $(( 10 * slow ))); do
    sleep 1.0
    shot main
    painted "$out/$tag-main.png" "100x836+$X+$Y" && break
done
not_blank main "100x836+$X+$Y"                   # stage rail
not_blank main "1340x130+$((X + 100))+$Y"        # top bar and flow bar
not_blank main "1440x64+$X+$((Y + 836))"         # status bar

# A second start of the same home brings the minimised window forward.
if [ -n "$wm_pid" ]; then
    xdotool windowminimize --sync "$main" || fail "could not minimise the main window"
    timeout $(( 10 * slow )) "$vyr" >/dev/null 2>&1 || fail "second start exited with $?"
    shown=""
    for i in $(seq 1 $(( 50 * slow ))); do
        xwininfo -id "$main" | grep -q "Map State: IsViewable" && { shown=1; break; }
        sleep 0.1
    done
    [ -n "$shown" ] || fail "a second start did not bring the main window forward"
    kill -0 "$app_pid" 2>/dev/null || fail "first instance ended on the second start"
fi

# Closing the main window quits the application.
if [ -n "$wm_pid" ]; then
    xdotool windowactivate --sync "$main" 2>/dev/null
    xdotool key --clearmodifiers alt+F4
else
    kill -INT "$app_pid"
fi
for i in $(seq 1 $(( 100 * slow ))); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "application still running after close"
wait "$app_pid"
rc=$?
app_pid=""
[ -n "$wm_pid" ] && [ $rc -ne 0 ] && fail "application exited with $rc"

# Closing the splash through the window system ends the application (and
# frees its single-instance lock) instead of leaving it without a window.
if [ -n "$wm_pid" ]; then
    "$vyr" &
    app_pid=$!
    splash=$(wait_for_window 480x320 5) || fail "no splash on the second start"
    sleep 0.3
    xdotool windowactivate --sync "$splash" 2>/dev/null
    xdotool key --clearmodifiers alt+F4
    for i in $(seq 1 $(( 50 * slow ))); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "closing the splash left the application running"
    wait "$app_pid"
    app_pid=""
fi
echo "start-up road ok ($tag)"

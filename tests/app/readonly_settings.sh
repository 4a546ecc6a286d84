#!/usr/bin/env bash
# A settings folder on a read-only file system: the program starts all the
# same (a lock that cannot be made tells of no other start) and says once,
# when its window is open, that settings cannot be saved; choosing AUTO,
# whose progress cannot be saved either, still says it once. A lock file
# left in a folder that became read-only still keeps a second start out.
# Runs on a private X server with openbox, in a mount namespace of its own
# (the read-only folders are mounts that go with it).
set -u
vyr="$1"
out="$2/app_readonly_settings"
fail() { echo "FAIL: $*"; exit 1; }

if [ -z "${VYR_RO_INNER:-}" ]; then
    rm -rf "$out"
    mkdir -p "$out"
    VYR_RO_INNER=1 exec unshare --mount --propagation private \
        xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash "$0" "$1" "$2"
fi

openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5
home="$(mktemp -d /tmp/vyr-ro-home-XXXXXX)"
app_pid=""
second_pid=""
cleanup() {
    [ -n "$second_pid" ] && kill "$second_pid" 2>/dev/null && wait "$second_pid" 2>/dev/null
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    kill "$wm_pid" 2>/dev/null
    umount "$home/.config/VYR" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT

. "$(dirname "$0")/../support/app_windows.sh"

export HOME="$home" JACK_NO_START_SERVER=1 VYR_LICENSE_SERVER="http://127.0.0.1:9"
unset JACK_DEFAULT_SERVER
notice='^설정을 저장하지 못했습니다 -- 바뀐 값은 이번 실행 동안만 유지됩니다\.$'
settings="$home/.config/VYR"

notices() { xdotool search --all --onlyvisible --pid "$app_pid" --name "$notice" 2>/dev/null | wc -l; }

# Starts the program, picks a card of the mode choice (x inside the window)
# and waits for the main window.
start_and_choose() {
    "$vyr" >"$out/$1.log" 2>&1 &
    app_pid=$!
    wait_for_window 480x320 10 >/dev/null \
        || fail "$1: no splash (the program $(kill -0 "$app_pid" 2>/dev/null && echo runs || echo ended))"
    local mode
    mode=$(wait_for_window 900x620 10) || fail "$1: no mode choice"
    sleep 0.3
    eval "$(xdotool getwindowgeometry --shell "$mode")"
    # On a busy machine a click can reach the mode choice before it takes
    # input; while it is still there, the card is clicked again.
    local try
    for try in 1 2 3; do
        move_and_click $((X + $2)) $((Y + 400))
        wait_for_window 1440x900 10 >/dev/null && return 0
        window_of_size 900x620 >/dev/null || break
    done
    fail "$1: no main window"
}

# Exactly one notice, and it stays one.
said_once() {
    local i n=0
    for i in $(seq 1 $(( 50 * slow ))); do
        n=$(notices)
        [ "$n" -ge 1 ] && break
        sleep 0.1
    done
    [ "$n" -eq 1 ] || fail "$1: the notice shows $n times"
    sleep 2
    n=$(notices)
    [ "$n" -eq 1 ] || fail "$1: the notice shows $n times after a while"
    import -window root "$out/$1.png"
}

stop_app() {
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=""
}

# An empty read-only folder: no lock file, none can be made.
mkdir -p "$settings"
mount -t tmpfs -o ro,size=1m vyr-ro-settings "$settings" || fail "cannot mount a read-only folder"
touch "$settings/probe" 2>/dev/null && fail "the read-only folder takes files"

start_and_choose manual 660   # the manual card
said_once manual
stop_app

start_and_choose auto 240     # the AUTO card
said_once auto
stop_app
umount "$settings"

# A lock file left in a folder that is read-only now: the first start holds
# it, a later one leaves at once and the first goes on.
: >"$settings/instance.lock"
mount --bind "$settings" "$settings" && mount -o remount,bind,ro "$settings" || fail "cannot make the folder read-only"
touch "$settings/probe" 2>/dev/null && fail "the read-only folder takes files"
"$vyr" >/dev/null 2>&1 &
app_pid=$!
wait_for_window 480x320 10 >/dev/null || fail "no splash with a read-only lock file"
timeout $(( 10 * slow )) "$vyr" >/dev/null 2>&1
rc=$?
[ $rc -eq 0 ] || fail "a second start beside a read-only lock exited with $rc"
kill -0 "$app_pid" 2>/dev/null || fail "the first start ended"
stop_app

echo "read-only settings ok"

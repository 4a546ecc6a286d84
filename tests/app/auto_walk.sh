#!/usr/bin/env bash
# AUTO mode in the real program on a private X server with openbox: the
# manual choice at start-up, then the stage rail's AUTO item opens the bar
# and the first step's guide; the bar's "전체 단계" opens the step list, a row
# opens that step's guide. Screenshots go to <output>/app_auto_walk.
set -u
vyr="$1"
out="$2/app_auto_walk"

if [ -z "${VYR_WALK_INNER:-}" ]; then
    rm -rf "$out"
    mkdir -p "$out"
    VYR_WALK_INNER=1 exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash "$0" "$1" "$2"
fi

openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5
home="$(mktemp -d /tmp/vyr-walk-home-XXXXXX)"
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    kill "$wm_pid" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
shot() { sleep 0.5; import -window root "$out/$1.png"; }

. "$(dirname "$0")/../support/app_windows.sh"
wait_for_name() {  # regex, seconds
    local i id
    for i in $(seq 1 $(( $2 * 10 * slow ))); do
        id=$(xdotool search --all --onlyvisible --pid "$app_pid" --name "$1" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
gone() {  # regex: no visible window of that name within 3 s
    local i
    for i in $(seq 1 $(( 30 * slow ))); do
        xdotool search --all --onlyvisible --pid "$app_pid" --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}
escape_guide() {  # window: Escape closes the guide
    xdotool windowactivate --sync "$1" 2>/dev/null
    xdotool key Escape
    gone '^AUTO 모드 안내$' || fail "Escape left the guide open"
}
click_in() {  # window, x, y
    move_and_click --window "$1" "$2" "$3"
}

export HOME="$home" JACK_NO_START_SERVER=1 VYR_LICENSE_SERVER="http://127.0.0.1:9"
unset JACK_DEFAULT_SERVER
"$vyr" &
app_pid=$!

mode=$(wait_for_window 900x620 15) || fail "no mode choice"
sleep 0.3
shot 01_mode_choice
click_in "$mode" 660 400                              # the manual card
main=$(wait_for_window 1440x900 10) || fail "no main window"
sleep 1.0
wait_for_name '^AUTO' 1 >/dev/null && fail "the manual choice opened AUTO mode"
shot 02_manual

click_in "$main" 50 650                               # the stage rail's AUTO item
guide=$(wait_for_name '^AUTO 모드 안내$' 5) || fail "no guide after the AUTO item"
shot 03_auto_guide_prep
escape_guide "$guide"
shot 04_auto_bar

click_in "$main" 924 796                              # the bar's "전체 단계"
list=$(wait_for_name '전체 단계$' 5) || fail "no step list"
shot 05_step_list
click_in "$list" 360 105                              # row 3, "기준 레벨 정하기"
gone '전체 단계$' || fail "the step list stayed open after a pick"
guide=$(wait_for_name '^AUTO 모드 안내$' 5) || fail "no guide after the pick"
shot 06_guide_reflevel
escape_guide "$guide"
shot 07_reflevel_bar

grep -rq '"reflevel"' "$home" || fail "progress not saved"

xdotool windowactivate --sync "$main" 2>/dev/null
xdotool key --clearmodifiers alt+F4
for i in $(seq 1 $(( 100 * slow ))); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "application still running after close"
wait "$app_pid"
app_pid=""
echo "AUTO walk ok"

#!/usr/bin/env bash
# Runs one test program against a private JACK server (dummy back end,
# 48000 Hz, 512 frames, 2 in / 2 out) and stops the server afterwards.
#
# JACK keeps one registry, one metadata store and a table of at most eight
# servers per user, shared by every server on the machine; tests run side by
# side, so nothing shared is ever removed here. What is freed is only what is
# provably stale: a table entry whose server process is gone (left by a killed
# server) is taken over by a server of the same name and freed when that one
# stops cleanly. Files named after this harness's own server go with it.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
name="vyrtest$$_$RANDOM"
export JACK_NO_START_SERVER=1

# Starts a server called $1 in the background; its pid in $server_pid.
start_server() {
    JACK_DEFAULT_SERVER="$1" jackd --no-realtime -n "$1" -d dummy -r 48000 -p 512 -C 2 -P 2 \
        >"/tmp/$1.log" 2>&1 &
    server_pid=$!
}

# Stops the server with pid $1 cleanly (a kill only when it will not stop).
stop_server() {
    kill -TERM "$1" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 1
}

remove_own_files() {
    rm -f /dev/shm/jack_"$1"_* /dev/shm/jack_sem.*_"$1"_* "/tmp/$1.log" 2>/dev/null
}

free_stale_entries() {
    local stale
    for stale in $(python3 "$here/support/jack_stale_servers.py"); do
        start_server "$stale"
        JACK_DEFAULT_SERVER="$stale" jack_wait -w -t 5 >/dev/null 2>&1
        stop_server "$server_pid"
        remove_own_files "$stale"
    done
}

# One harness at a time looks for stale entries, so two never start a server
# under the same stale name.
(
    flock -w 30 9 || exit 0
    free_stale_entries
) 9>/tmp/vyr-jack-stale.lock

start_server "$name"
jack_pid=$server_pid
export JACK_DEFAULT_SERVER="$name"
export VYR_JACK_SERVER="$name"

finish() {
    # A server that had to be killed left its entry behind: free it now.
    if ! stop_server "$jack_pid"; then
        start_server "$name"
        jack_wait -w -t 5 >/dev/null 2>&1
        stop_server "$server_pid"
    fi
    remove_own_files "$name"
}
test_pid=
trap '[ -n "$test_pid" ] && kill -TERM "$test_pid" 2>/dev/null; finish; exit 143' TERM INT

if ! jack_wait -w -t 10 >/dev/null 2>&1; then
    echo "JACK server did not start:"; cat /tmp/"$name".log
    finish
    exit 1
fi

"$@" &
test_pid=$!
wait "$test_pid"
rc=$?
finish
exit $rc

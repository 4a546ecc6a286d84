#!/usr/bin/env bash
# Runs one test program against a private JACK server (dummy back end,
# 48000 Hz, 512 frames, 2 in / 2 out) and stops the server afterwards.
#
# JACK keeps one registry, one metadata store and a table of at most eight
# servers per user, shared by every server on the machine; tests run side by
# side, so nothing shared is removed here while anything may use it. What is
# freed is only what is provably stale: a table entry whose server process is
# gone (left by a killed server) is taken over by a server of the same name and
# freed when that one stops cleanly; a metadata store left unjoinable by a
# process killed while making it (an empty region file that nobody holds,
# support/jack_dead_store.py) is removed, since every later server and client
# would wait on it. Files named after this harness's own server go with it.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
name="vyrtest$$_$RANDOM"
export JACK_NO_START_SERVER=1

# The dummy driver reports an xrun whenever its timer thread wakes late or a
# client has not finished its cycle in time, and a capture across one is no
# measurement (the tests measure again). On a busy machine an ordinary
# process waits for a core long past a 10.7 ms period. Counted with a loop of
# two clients in one process, 20 s per run, every core of an 8-core virtual
# machine kept busy (load 25-40), xruns per second:
#   --no-realtime                                     15.2
#   --no-realtime, server and clients at nice -10      3.5
#   -R (real time)                                     1.6
#   -R, server and test on one core                    0.5
# With -R the server's threads and, through libjack, every client's process
# thread run SCHED_FIFO and take a core from any ordinary process; on one
# core, the server wakes its clients without waking another (virtual) CPU,
# which is what is left of the late cycles. So where this process may use
# real-time scheduling (root, CAP_SYS_NICE or an rtprio limit) the server
# runs real-time and, with the test, on the last core it may use; else
# server and test run at a raised priority where that is allowed; else (a
# container without CAP_SYS_NICE) as any process, quietly, as before.
if chrt -f 1 true 2>/dev/null; then
    sched=(-R)
    core="$(taskset -pc $$ 2>/dev/null | sed 's/.*: *//' | tr ',' '\n' | tail -n1 | sed 's/.*-//')"
    placed=()
    if [ -n "$core" ] && taskset -c "$core" true 2>/dev/null; then
        placed=(taskset -c "$core")
    fi
elif [ "$(nice -n -10 nice 2>/dev/null)" -lt "$(nice)" ] 2>/dev/null; then
    sched=(--no-realtime)
    placed=(nice -n -10)
else
    sched=(--no-realtime)
    placed=()
fi

# Starts a server called $1 in the background; its pid in $server_pid.
start_server() {
    JACK_DEFAULT_SERVER="$1" "${placed[@]}" jackd "${sched[@]}" -n "$1" -d dummy -r 48000 -p 512 -C 2 -P 2 \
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

# Removes the metadata store when it can never be joined and nobody holds it.
remove_dead_store() {
    python3 "$here/support/jack_dead_store.py" >&2
}

# Starts a server called $1 and stops it cleanly once it answers, which frees
# a table entry of that name; a server that had to be killed may have left the
# store unjoinable.
start_and_stop() {
    start_server "$1"
    JACK_DEFAULT_SERVER="$1" jack_wait -w -t 10 >/dev/null 2>&1
    stop_server "$server_pid" || remove_dead_store
}

free_stale_entries() {
    local stale
    for stale in $(python3 "$here/support/jack_stale_servers.py"); do
        start_and_stop "$stale"
        remove_own_files "$stale"
    done
}

# One harness at a time cleans up, so two never start a server under the same
# stale name, nor remove a store while the other looks at it.
locked() {
    (
        flock -w 30 9 || exit 0
        "$@"
    ) 9>/tmp/vyr-jack-stale.lock
}

locked eval 'remove_dead_store; free_stale_entries'

start_server "$name"
jack_pid=$server_pid
export JACK_DEFAULT_SERVER="$name"
export VYR_JACK_SERVER="$name"

finish() {
    # A server that had to be killed left its entry behind, and perhaps an
    # unjoinable store: free them now.
    if ! stop_server "$jack_pid"; then
        locked eval 'remove_dead_store; start_and_stop "$name"'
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

"${placed[@]}" "$@" &
test_pid=$!
wait "$test_pid"
rc=$?
finish
exit $rc

#!/usr/bin/env bash
# Runs one test program against a private JACK server (dummy back end,
# 48000 Hz, 512 frames, 2 in / 2 out) and stops the server afterwards.
set -u
name="vyrtest$$_$RANDOM"
export JACK_DEFAULT_SERVER="$name"
export JACK_NO_START_SERVER=1
export VYR_JACK_SERVER="$name"

# A server that was killed (rather than stopped) leaves its entry in JACK's
# shared registry, and enough of them make every new server fail with "too
# many servers". With no server running at all, nothing in there is alive.
if ! pgrep -x jackd >/dev/null 2>&1; then
    rm -f /dev/shm/jack-shm-registry /dev/shm/jack_db-* /dev/shm/jack-[0-9]*-[0-9]* \
          /dev/shm/jack_sem.* /dev/shm/jack_vyrtest* 2>/dev/null
fi

jackd --no-realtime -n "$name" -d dummy -r 48000 -p 512 -C 2 -P 2 >/tmp/"$name".log 2>&1 &
jack_pid=$!
if ! jack_wait -w -t 10 >/dev/null 2>&1; then
    echo "JACK server did not start:"; cat /tmp/"$name".log
    kill "$jack_pid" 2>/dev/null
    exit 1
fi

"$@"
rc=$?

kill -TERM "$jack_pid" 2>/dev/null
for _ in $(seq 1 50); do kill -0 "$jack_pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$jack_pid" 2>/dev/null
rm -f /dev/shm/jack_"$name"_* /tmp/"$name".log 2>/dev/null
exit $rc

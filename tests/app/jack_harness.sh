#!/usr/bin/env bash
# The JACK test harness (tests/with_jack.sh) next to other servers: a server
# running under another process name (as one just starting, or another
# user's tool, looks to a process search) keeps its registry and answers
# afterwards; an entry left by a killed server is freed; the harness leaves
# no file of its own server behind.
set -u
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d /tmp/vyr-jack-harness-XXXXXX)"
live="vyrlive$$"
stale="vyrstale$$"
live_pid=""
cleanup() {
    [ -n "$live_pid" ] && kill -TERM "$live_pid" 2>/dev/null && wait "$live_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
export JACK_NO_START_SERVER=1

# A server whose process is not called "jackd".
ln -s "$(command -v jackd)" "$work/jackd-live"
"$work/jackd-live" --no-realtime -n "$live" -d dummy -r 48000 -p 512 >/dev/null 2>&1 &
live_pid=$!
JACK_DEFAULT_SERVER="$live" jack_wait -w -t 10 >/dev/null 2>&1 || fail "the live server did not start"

# An entry of a killed server.
jackd --no-realtime -n "$stale" -d dummy -r 48000 -p 512 >/dev/null 2>&1 &
stale_pid=$!
JACK_DEFAULT_SERVER="$stale" jack_wait -w -t 10 >/dev/null 2>&1 || fail "the stale server did not start"
kill -KILL "$stale_pid"; wait "$stale_pid" 2>/dev/null
python3 "$here/support/jack_stale_servers.py" | grep -qx "$stale" || fail "the killed server left no entry to free"

# The harness runs a command that names its own server.
own="$("$here/with_jack.sh" sh -c 'echo "$JACK_DEFAULT_SERVER"')" || fail "the harness failed: $own"
[ -n "$own" ] || fail "the harness gave its command no server"

python3 "$here/support/jack_stale_servers.py" --all | grep -qx "$live" || fail "the registry of a running server was removed"
JACK_DEFAULT_SERVER="$live" jack_wait -c >/dev/null 2>&1 || fail "the live server no longer answers"
python3 "$here/support/jack_stale_servers.py" | grep -qx "$stale" && fail "the killed server's entry was not freed"
ls /dev/shm | grep -q -- "$own" && fail "files of the harness's server are left: $(ls /dev/shm | grep -- "$own")"
echo "PASS"

#!/usr/bin/env bash
# How the JACK test harness (tests/with_jack.sh) runs its server: real-time
# (its threads SCHED_FIFO), with the test on the same single core, where the
# process may schedule real-time; where it may not (no CAP_SYS_NICE, as in a
# container), as any process, and quietly: the test still gets its server
# and no complaint of the server or of libjack reaches it.
set -u
here="$(cd "$(dirname "$0")/.." && pwd)"
fail() { echo "FAIL: $*"; exit 1; }

# What the harness's command sees: the scheduling classes of its server's
# threads, its own core list, and whether a JACK client opens quietly.
probe='
pid="$(pgrep -f -- "jackd .*-n $JACK_DEFAULT_SERVER " | head -n1)"
echo "classes: $(ps -L -o cls= -p "$pid" | sort -u | tr -d " " | tr "\n" " ")"
echo "cores: $(taskset -pc $$ | sed "s/.*: *//") server $(taskset -pc "$pid" | sed "s/.*: *//")"
jack_wait -c >/dev/null && echo "client: opened"
'

if chrt -f 1 true 2>/dev/null; then
    out="$("$here/with_jack.sh" sh -c "$probe" 2>&1)" || fail "the harness failed: $out"
    echo "$out" | grep -q "^classes:.*FF" || fail "no real-time thread in the server: $out"
    cores="$(echo "$out" | sed -n 's/^cores: //p')"
    [ "${cores%% server*}" = "${cores##*server }" ] || fail "the test and the server run on different cores: $cores"
    case "${cores%% server*}" in *,*|*-*) fail "the test may run on several cores: $cores";; esac
    echo "$out" | grep -qx "client: opened" || fail "no client opened: $out"
fi

# Without the right to schedule real-time or to raise a priority.
if [ "$(id -u)" = 0 ] && command -v capsh >/dev/null; then
    out="$(capsh --drop=cap_sys_nice -- -c "ulimit -r 0; ulimit -e 0 2>/dev/null; '$here/with_jack.sh' sh -c '$probe'" 2>&1)" \
        || fail "the harness failed without real-time: $out"
    echo "$out" | grep -q "^classes: TS *$" || fail "the server is not an ordinary process: $out"
    echo "$out" | grep -qx "client: opened" || fail "no client opened without real-time: $out"
    extra="$(echo "$out" | grep -v '^classes: \|^cores: \|^client: ')"
    [ -z "$extra" ] || fail "the fallback was not quiet: $extra"
fi
echo "PASS"

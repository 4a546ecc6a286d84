#!/usr/bin/env bash
# JACK's metadata store left unjoinable (an empty region file, as a process
# killed while making it leaves it) does not stall the JACK tests: the
# harness (tests/with_jack.sh) and a test's own server (OwnJackServer) remove
# it when nobody holds it, and the store is sound afterwards. An empty store
# that a process holds, or one made a moment ago, is kept.
#
# Everything runs in a mount namespace of its own with a private /dev/shm,
# so the store broken here is nobody else's, whoever else runs JACK on the
# machine.
set -u
here="$(cd "$(dirname "$0")/.." && pwd)"
vyr="$1"
slow="${VYR_TEST_SLOWDOWN:-1}"   # a sanitized build runs several times slower
fail() { echo "FAIL: $*"; exit 1; }

if [ -z "${VYR_STORE_INNER:-}" ]; then
    VYR_STORE_INNER=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
mount -t tmpfs -o mode=1777,size=1g vyr-jack-store /dev/shm || fail "no private /dev/shm"
[ -z "$(ls -A /dev/shm)" ] || fail "the private /dev/shm is not empty"

export JACK_NO_START_SERVER=1
unset JACK_DEFAULT_SERVER VYR_JACK_SERVER
store="/dev/shm/jack_db-$(id -u)"
holder=""
cleanup() { [ -n "$holder" ] && kill "$holder" 2>/dev/null; }
trap cleanup EXIT

# An empty region file last changed a minute ago: what a killed server leaves.
break_store() {
    mkdir -p "$store"
    chmod 750 "$store"
    : >"$store/__db.001"
    touch -d '-1 minute' "$store/__db.001"
}

inode() { stat -c %i "$1" 2>/dev/null; }

# Nothing left that a server or client would wait on: no empty region file.
sound_store() {
    local f
    for f in "$store"/__db.*; do
        [ -e "$f" ] || continue
        [ -s "$f" ] || return 1
    done
    return 0
}

# Kept while a process holds it (once it does: on a busy machine the holder
# may take a while to start).
break_store
before=$(inode "$store/__db.001")
sleep 300 3<"$store/__db.001" &
holder=$!
for _ in $(seq 300); do
    [ "$(stat -L -c %i "/proc/$holder/fd/3" 2>/dev/null)" = "$before" ] && break
    sleep 0.1
done
[ "$(stat -L -c %i "/proc/$holder/fd/3" 2>/dev/null)" = "$before" ] || fail "the holder never opened the store"
python3 "$here/support/jack_dead_store.py" 2>/dev/null
[ "$(inode "$store/__db.001")" = "$before" ] || fail "an empty store that a process holds was removed"
kill "$holder"; wait "$holder" 2>/dev/null; holder=""

# Kept while it is new: a store being made is empty for a moment. The
# interpreter that checks touches it first, so that it is a moment old when
# judged, however long the interpreter took to start.
python3 - "$here/support" "$store/__db.001" <<'EOF_PY'
import os, sys
sys.path.insert(0, sys.argv[1])
import jack_dead_store
os.utime(sys.argv[2])
sys.argv = sys.argv[:1]
sys.exit(jack_dead_store.main())
EOF_PY
[ "$(inode "$store/__db.001")" = "$before" ] || fail "an empty store made a moment ago was removed"

# The harness: its server starts in time, a client reads and writes metadata
# through the store while the test runs, and the store is sound afterwards.
break_store
start=$(date +%s)
out=$("$here/with_jack.sh" bash -c '
    timeout 10 jack_lsp | grep -qx system:capture_1 || { echo "no ports"; exit 1; }
    uuid=$(timeout 10 jack_lsp -U system:capture_1 | awk "/uuid/ { print \$2 }")
    [ -n "$uuid" ] || { echo "no port uuid"; exit 1; }
    timeout 10 jack_property -s "$uuid" http://vyr.test/key value || { echo "no metadata written"; exit 1; }
    timeout 10 jack_property -l "$uuid" | grep -q "value" || { echo "no metadata read"; exit 1; }
    for f in "'"$store"'"/__db.*; do [ -s "$f" ] || { echo "$f is empty while in use"; exit 1; }; done
    echo ran' 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "the JACK test failed over an unjoinable store ($rc): $out"
case "$out" in *ran*) ;; *) fail "the test command did not run: $out" ;; esac
sound_store || fail "the store is not sound after the test: $(ls -l "$store")"
echo "harness: $(( $(date +%s) - start )) s with an unjoinable store placed"

# A test's own server, started without the harness: the same.
engine_test="$(dirname "$vyr")/tests/core_TestAudioEngine_jack"
[ -x "$engine_test" ] || fail "no $engine_test"
break_store
out=$(JACK_DEFAULT_SERVER=vyr-store-none timeout $(( 120 * slow )) "$engine_test" \
          --gtest_filter='AudioEngineJack.ServerKilledMidPlaybackThenANewOneIsUsedAtTheNextStart' 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "a test with its own server failed over an unjoinable store ($rc): $(echo "$out" | tail -20)"
echo "$out" | grep -q '\[  PASSED  \] 1 test' || fail "the own-server test did not run: $(echo "$out" | tail -5)"
sound_store || fail "the store is not sound after the own-server test: $(ls -l "$store")"

echo "dead JACK store ok"

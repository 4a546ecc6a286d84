#!/usr/bin/env bash
# A file-size limit (ulimit -f) as the program itself meets it, with the
# signal the system sends at the limit (SIGXFSZ) left as it comes: a write
# beyond the limit fails with the sentence that names the limit and ends the
# run with a failure code, instead of the signal ending the program; the old
# file stays as it was and no temporary file is left beside it.
set -u
vyr="$1"
out="$2/app_file_size_limit"
rm -rf "$out"
mkdir -p "$out"

home="$(mktemp -d /tmp/vyr-fsize-home-XXXXXX)"
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The screenshot road writes its pictures through the same safe write as a
# save. A private HOME, no display and no audio server to find; the signal's
# default action restored, whatever the caller ignores.
run_shot() {
    env -u DISPLAY -u JACK_DEFAULT_SERVER --default-signal=XFSZ HOME="$home" JACK_NO_START_SERVER=1 \
        timeout 120 "$vyr" --shot "$@"
}

run_shot "$out/shots" rta || fail "--shot without a limit exited with $?"
cp "$out/shots/rta.png" "$out/rta-before.png"

msg=$( (ulimit -f 16; run_shot "$out/shots" rta) 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "under a file-size limit the program ended with $rc (153: ended by SIGXFSZ): $msg"
case "$msg" in
    *"파일 크기 한도를 넘어 저장할 수 없습니다: $out/shots/rta.png"*) ;;
    *) fail "no sentence naming the limit: $msg" ;;
esac
cmp -s "$out/shots/rta.png" "$out/rta-before.png" || fail "the failed write changed rta.png"
left="$(ls -A "$out/shots" | grep -v '^rta\.png$')"
[ -z "$left" ] || fail "left beside the picture: $left"
echo "file-size limit ok"

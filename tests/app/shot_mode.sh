#!/usr/bin/env bash
# Screenshot mode: no window, no display; 30 page pictures of 1440 x 900
# named by page id; the demonstration adds eq_recommend and compare; an
# unknown token shows the live-EQ page. Each run exits 0 on its own, and 1
# with a message when a picture cannot be written.
set -u
vyr="$1"
out="$2/app_shot_mode"
rm -rf "$out"
mkdir -p "$out"

home="$(mktemp -d /tmp/vyr-shot-home-XXXXXX)"
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

run_shot() {
    # A private HOME, no display and no audio server to find.
    env -u DISPLAY -u JACK_DEFAULT_SERVER HOME="$home" JACK_NO_START_SERVER=1 \
        timeout 120 "$vyr" --shot "$@"
}

size_of() { identify -format "%wx%h" "$1" 2>/dev/null; }

# Every page of the stage table.
run_shot "$out/all" || fail "--shot all exited with $?"
count=$(ls "$out/all"/*.png 2>/dev/null | wc -l)
[ "$count" -eq 30 ] || fail "expected 30 pictures, got $count"
for id in device channels xover target reflevel levelmatch lr_level imaging dashpos channelcenter \
          sweep delay_calc xoveralign rta pinknoise spectrogram eq_recommend liveeq spl channel_target \
          compare soundmeter waterfall distortion thd acoustics session scope impedance manual; do
    f="$out/all/$id.png"
    [ -f "$f" ] || fail "missing $id.png"
    [ "$(size_of "$f")" = "1440x900" ] || fail "$id.png is $(size_of "$f")"
done
[ ! -e "$out/all/demo-report.pdf" ] || fail "a report without demo"

# A picture that cannot be written whole (a file-size limit, as on a full
# disk) leaves the old picture as it was, stops the run and ends it with a
# failure code and a message that names the limit; so does a folder that
# cannot be made.
cp "$out/all/rta.png" "$out/rta-before.png"
cp "$out/all/spl.png" "$out/spl-before.png"
files_before=$(ls -A "$out/all" | wc -l)
msg=$( (trap '' XFSZ; ulimit -f 16; run_shot "$out/all" rta spl) 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "--shot under a file-size limit exited with $rc"
case "$msg" in *"파일 크기 한도를 넘어 저장할 수 없습니다: $out/all/rta.png"*) ;; *) fail "no message for the failed picture: $msg" ;; esac
cmp -s "$out/all/rta.png" "$out/rta-before.png" || fail "the failed write changed rta.png"
cmp -s "$out/all/spl.png" "$out/spl-before.png" || fail "spl.png was written after the failure"
[ "$(ls -A "$out/all" | wc -l)" -eq "$files_before" ] || fail "files left behind: $(ls -A "$out/all")"
rm "$out/rta-before.png" "$out/spl-before.png"

touch "$out/not-a-folder"
msg=$(run_shot "$out/not-a-folder" rta 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "--shot into a file exited with $rc"
case "$msg" in *"스크린샷 폴더를 만들 수 없습니다"*) ;; *) fail "no message for the folder: $msg" ;; esac
rm "$out/not-a-folder"

# Demonstration data, a quoted folder with a blank, and an unknown token.
cd "$out"
run_shot '"with blank"' rta demo || fail "--shot demo exited with $?"
for id in rta eq_recommend compare; do
    [ "$(size_of "$out/with blank/$id.png")" = "1440x900" ] || fail "demo: $id.png"
done
[ "$(ls "$out/with blank" | wc -l)" -eq 4 ] || fail "demo wrote $(ls "$out/with blank")"
# The demonstration report through the report painter and the PDF writer.
qpdf --check "$out/with blank/demo-report.pdf" >/dev/null || fail "demo-report.pdf fails qpdf --check"
pages=$(pdfinfo "$out/with blank/demo-report.pdf" | awk '/^Pages:/ { print $2 }')
[ "${pages:-0}" -ge 2 ] || fail "demo-report.pdf has ${pages:-no} pages"

run_shot unknown foo assistant sweep || fail "--shot foo exited with $?"
for id in foo assistant sweep; do
    [ "$(size_of "$out/unknown/$id.png")" = "1440x900" ] || fail "$id.png"
done
# The assistant picture shows the drawer over the time-alignment page; the
# next picture has it closed again.
ae=$(compare -metric AE -crop 392x682+1024+142 "$out/unknown/assistant.png" "$out/unknown/sweep.png" null: 2>&1)
[ "${ae%% *}" != "0" ] || fail "assistant.png shows no drawer"

# The live-EQ page and the unknown token render the same page area.
ae=$(compare -metric AE -crop 1296x682+122+142 "$out/unknown/foo.png" "$out/all/liveeq.png" null: 2>&1)
echo "pixels differing between foo.png and liveeq.png page areas: $ae"
[ "${ae%% *}" = "0" ] || fail "foo.png does not show the live-EQ page ($ae pixels differ)"

# Without "--shot" and without a display no window can open: the program
# says so and ends with a failure code instead of crashing.
env -u DISPLAY HOME="$home" JACK_NO_START_SERVER=1 timeout 60 "$vyr" >/dev/null 2>&1
rc=$?
[ $rc -eq 1 ] || fail "start without a display exited with $rc"

# Not blank: the pictures have structure.
sd=$(identify -format "%[fx:standard_deviation]" "$out/all/device.png")
awk -v s="$sd" 'BEGIN { exit !(s > 0.01) }' || fail "device.png looks blank ($sd)"

echo "shot mode ok"

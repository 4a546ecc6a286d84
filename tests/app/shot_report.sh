#!/usr/bin/env bash
# Screenshot mode with demonstration data whose report cannot be written (a
# folder stands where demo-report.pdf goes): the run stops there with a
# message naming the report and a failure code, as for a picture.
set -u
vyr="$1"
out="$2/app_shot_report"
rm -rf "$out"
mkdir -p "$out/shots/demo-report.pdf"

home="$(mktemp -d /tmp/vyr-shot-report-home-XXXXXX)"
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

msg=$(env -u DISPLAY -u JACK_DEFAULT_SERVER HOME="$home" JACK_NO_START_SERVER=1 \
          timeout 120 "$vyr" --shot "$out/shots" rta demo 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "--shot demo with an unwritable report exited with $rc: $msg"
# A folder is no file to save to: the sentence says so and names it.
case "$msg" in *"일반 파일이 아니어서 저장할 수 없습니다"*"$out/shots/demo-report.pdf"*) ;; *) fail "no message for the report: $msg" ;; esac
[ -d "$out/shots/demo-report.pdf" ] && [ -z "$(ls -A "$out/shots/demo-report.pdf")" ] || fail "the folder in the report's place changed"
[ "$(ls -A "$out/shots")" = "demo-report.pdf" ] || fail "written after the failure: $(ls -A "$out/shots")"
echo "shot report ok"

#!/usr/bin/env bash
# Installs what VYR needs, builds it and runs every test.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"

# No test may touch a real user's settings.
HOME="$(mktemp -d /tmp/vyr-home-XXXXXX)"
export HOME
trap 'rm -rf "$HOME"' EXIT

cd "${VYR_BUILD_DIR:-$here/build}"
# The JACK tests run against the dummy back end, which drops a cycle now and
# then on a loaded machine; a test that fails is run again (at most three
# runs), so only a failure that repeats fails the suite.
ctest --output-on-failure --parallel "$(nproc)" --repeat until-pass:3 "$@"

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
ctest --output-on-failure --parallel "$(nproc)" "$@"

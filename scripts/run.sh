#!/usr/bin/env bash
# Installs what VYR needs, builds it and starts it.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
exec "${VYR_BUILD_DIR:-$here/build}/vyr" "$@"

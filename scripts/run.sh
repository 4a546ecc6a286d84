#!/usr/bin/env bash
# Installs what VYR needs, builds the program alone (not its tests and
# benchmarks, which the test command builds) and starts it.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" vyr
exec "${VYR_BUILD_DIR:-$here/build}/vyr" "$@"

#!/usr/bin/env bash
# Configures and builds VYR, its tests and benchmarks into build/.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VYR_BUILD_DIR:-$here/build}"

export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$(nproc)"

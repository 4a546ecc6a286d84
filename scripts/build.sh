#!/usr/bin/env bash
# Configures and builds VYR into build/: the targets named as arguments (for
# example `vyr`, the program alone), or with none the whole tree, tests and
# benchmarks included.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VYR_BUILD_DIR:-$here/build}"

# The compiler cache keeps files built with the precompiled headers only
# with these sloppiness settings.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
cmake --build "$build" --parallel "$(nproc)" ${targets[@]+"${targets[@]}"}

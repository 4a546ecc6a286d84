#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz/ with Debian's clang (AddressSanitizer
# and UndefinedBehaviorSanitizer on) into build-fuzz/ and runs each for a given
# time. Not run by CI.
#
#   scripts/fuzz.sh [seconds per target (default 600)] [target ...]
#
# Targets: calibration catalogue settings json updateAnswer session (default: all, one
# after the other; set VYR_FUZZ_PARALLEL=1 to run them side by side, and
# VYR_FUZZ_FORK=N to give each target N worker processes).
# The targets write their scratch files under /dev/shm when it is there.
# Inputs found interesting are kept in build-fuzz/corpus/<target>/; a crash is
# written to build-fuzz/findings/<target>/. Copy every crashing input to
# tests/fuzz/regressions/<target>/ once it is fixed: the normal test suite
# (core_TestFuzzRegressions) runs all of them.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VYR_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${1:-600}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(calibration catalogue settings json updateAnswer session)
jobs="${VYR_FUZZ_BUILD_JOBS:-3}"

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    apt-get install -y --no-install-recommends clang libclang-rt-dev || apt-get install -y --no-install-recommends clang libclang-rt-14-dev
fi

export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DVYR_BUILD_TESTS=OFF -DVYR_BUILD_BENCH=OFF -DVYR_BUILD_FUZZ=ON >/dev/null
nice cmake --build "$build" --parallel "$jobs" --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
home="$(mktemp -d /tmp/vyr-fuzz-home-XXXXXX)"
trap 'rm -rf "$home"' EXIT
# The readers under test write and rename files; on tmpfs that costs no disk.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
fork=()
[ "${VYR_FUZZ_FORK:-1}" -gt 1 ] && fork=(-fork="$VYR_FUZZ_FORK" -ignore_crashes=0)

run_one() {
    local t="$1"
    local corpus="$build/corpus/$t" findings="$build/findings/$t"
    mkdir -p "$corpus" "$findings"
    # Seed with the kept regression inputs, then fuzz for the given time.
    local seeds=()
    [ -d "$here/tests/fuzz/regressions/$t" ] && seeds+=("$here/tests/fuzz/regressions/$t")
    [ -d "$here/tests/fuzz/seeds/$t" ] && seeds+=("$here/tests/fuzz/seeds/$t")
    local rc=0
    HOME="$home/$t" nice "$build/tests/fuzz/fuzz_$t" "$corpus" "${seeds[@]}" \
        -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$findings/" -print_final_stats=1 ${fork[@]+"${fork[@]}"} > "$build/fuzz_$t.log" 2>&1 || rc=$?
    local done_line
    done_line="$(grep -E '^Done [0-9]+ runs in' "$build/fuzz_$t.log" \
                 || grep -E '^#[0-9]+: ' "$build/fuzz_$t.log" | tail -1 | sed -E 's/^#([0-9]+):.*/\1 runs in all workers/' \
                 || echo "stopped after $(grep -E '^stat::number_of_executed_units' "$build/fuzz_$t.log" | awk '{print $2}') runs")"
    echo "$t: exit $rc, $done_line (log: $build/fuzz_$t.log)"
    return $rc
}

status=0
if [ "${VYR_FUZZ_PARALLEL:-0}" = 1 ]; then
    pids=()
    for t in "${targets[@]}"; do mkdir -p "$home/$t"; run_one "$t" & pids+=($!); done
    for p in "${pids[@]}"; do wait "$p" || status=1; done
else
    for t in "${targets[@]}"; do mkdir -p "$home/$t"; run_one "$t" || status=1; done
fi
exit $status

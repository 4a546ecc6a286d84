#!/usr/bin/env bash
# Builds the tests with AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan/) and with ThreadSanitizer (build-tsan/) and runs the whole
# suite in each. Not run by CI.
#
#   scripts/sanitize.sh [asan|tsan|all (default)] [extra ctest arguments]
#
# A report fails the test it comes from. The only reports let through are
# those the commented suppression files in tests/sanitizers/ name: reports
# inside JUCE or system libraries, never our own code.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
which="${1:-all}"
shift || true
jobs="${VYR_SANITIZE_JOBS:-3}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"

build_and_test() {
    local kind="$1" flags="$2" build="$here/build-$1"
    shift 2
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
          -DCMAKE_EXE_LINKER_FLAGS="$flags" -DVYR_BUILD_BENCH=OFF >/dev/null
    # Keep going past a target that does not build: its test then fails as
    # "Not Run" and the others still run.
    nice cmake --build "$build" --parallel "$jobs" -- -k 0 || echo "sanitize $kind: some targets did not build"

    local home
    home="$(mktemp -d /tmp/vyr-sanitize-home-XXXXXX)"
    local rc=0
    # Sanitized programs are several times slower: one test at a time per
    # core that the build may use, with roomier time-outs.
    (cd "$build" && HOME="$home" nice ctest --output-on-failure --parallel "$jobs" --timeout 900 "$@") || rc=$?
    rm -rf "$home"
    echo "sanitize $kind: ctest exit $rc"
    return $rc
}

status=0
if [ "$which" = asan ] || [ "$which" = all ]; then
    export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0"
    build_and_test asan "-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined" "$@" || status=1
fi
if [ "$which" = tsan ] || [ "$which" = all ]; then
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/sanitizers/tsan.supp:print_suppressions=0"
    build_and_test tsan "-g -O1 -fsanitize=thread" "$@" || status=1
fi
exit $status

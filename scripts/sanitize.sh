#!/usr/bin/env bash
# Builds the tests with AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan/) and with ThreadSanitizer (build-tsan/) and runs the whole
# suite in each; first it builds the whole tree (every target) with Debian's
# clang in C++17 mode (build-clang/), which refuses what g++ lets through
# beyond the standard (such as a lambda capturing a structured binding).
# Not run by CI.
#
#   scripts/sanitize.sh [clang|asan|tsan|all (default)] [extra ctest arguments]
#
# A report fails the test it comes from. The only reports let through are
# those the commented suppression files in tests/sanitizers/ name: reports
# inside JUCE or system libraries, never our own code.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
which="${1:-all}"
shift || true
jobs="${VYR_SANITIZE_JOBS:-3}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"

build_and_test() {
    local kind="$1" flags="$2" build="$here/build-$1"
    shift 2
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
          -DCMAKE_EXE_LINKER_FLAGS="$flags" -DVYR_BUILD_BENCH=OFF -DVYR_TEST_TIMEOUT=2400 >/dev/null
    # Keep going past a target that does not build: its test then fails as
    # "Not Run" and the others still run.
    nice cmake --build "$build" --parallel "$jobs" -- -k 0 || echo "sanitize $kind: some targets did not build"

    local home log
    home="$(mktemp -d /tmp/vyr-sanitize-home-XXXXXX)"
    log="$build/sanitize-$kind.log"
    local rc=0
    # Sanitized programs are several times slower: one test at a time per
    # core that the build may use, with roomier time-outs.
    (cd "$build" && HOME="$home" nice ctest --output-on-failure --parallel "$jobs" --timeout 2400 "$@") 2>&1 | tee "$log" || true
    rc=${PIPESTATUS[0]}
    grep -q "tests passed, 0 tests failed" "$log" && rc=0
    # The JACK tests measure levels against a real-time server, which drops
    # cycles when a sanitized program is slow. A test that failed without any
    # sanitizer report runs again, at most twice; one with a report never.
    local round
    for round in 1 2; do
        [ "$rc" -ne 0 ] || break
        if grep -qE "ERROR: (Address|Leak)Sanitizer|WARNING: ThreadSanitizer|runtime error:" "$log"; then
            echo "sanitize $kind: a sanitizer reported; not running again"
            break
        fi
        echo "sanitize $kind: running the failed tests again (round $round)"
        (cd "$build" && HOME="$home" nice ctest --output-on-failure --parallel "$jobs" --timeout 2400 --rerun-failed) 2>&1 | tee "$log" || true
        grep -q "tests passed, 0 tests failed" "$log" && rc=0
    done
    rm -rf "$home"
    echo "sanitize $kind: $([ "$rc" -eq 0 ] && echo passed || echo FAILED)"
    return $rc
}

# Every target of the tree with clang (the program, the tests, the benchmarks
# and the fuzz targets); a target that does not build fails.
build_with_clang() {
    local build="$here/build-clang"
    if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
        apt-get install -y --no-install-recommends clang libclang-rt-dev || apt-get install -y --no-install-recommends clang libclang-rt-14-dev
    fi
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
          -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
          -DVYR_BUILD_TESTS=ON -DVYR_BUILD_BENCH=ON -DVYR_BUILD_FUZZ=ON >/dev/null
    if nice cmake --build "$build" --parallel "$jobs" -- -k 0; then
        echo "sanitize clang: every target built"
    else
        echo "sanitize clang: FAILED (some targets did not build with clang)"
        return 1
    fi
}

# The scripted tests of the whole program wait this many times longer.
export VYR_TEST_SLOWDOWN="${VYR_TEST_SLOWDOWN:-4}"

status=0
if [ "$which" = clang ] || [ "$which" = all ]; then
    build_with_clang || status=1
fi
if [ "$which" = asan ] || [ "$which" = all ]; then
    export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
    # Undefined behaviour stops the program at the first report (halt_on_error)
    # unless the commented ubsan.supp names it; a check must be recoverable
    # for a suppression to take, so -fno-sanitize-recover is not used.
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$here/tests/sanitizers/ubsan.supp"
    export LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0"
    build_and_test asan "-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fsanitize-recover=undefined" "$@" || status=1
fi
if [ "$which" = tsan ] || [ "$which" = all ]; then
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/sanitizers/tsan.supp:print_suppressions=0"
    build_and_test tsan "-g -O1 -fsanitize=thread" "$@" || status=1
fi
exit $status

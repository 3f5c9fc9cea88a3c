#!/usr/bin/env bash
# Fuzzes a PJLink session (remote/) with libFuzzer, under AddressSanitizer
# and UndefinedBehaviorSanitizer:
#
#   scripts/fuzz-pjlink.sh [RUNS]     (default 200000, about 10 s)
#
# A repeatable run: the same seed, the seed files in remote/fuzz/corpus/ and
# the words of remote/fuzz/pjlink.dict every time; what it finds goes to a
# scratch folder that is removed afterwards. Builds in build-fuzz/ with clang
# (skipped, with a note, when clang++ is not there). Fails on a crash, a
# hang (10 s for one input), a leak or a broken rule of the session; the
# input that failed is left in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-200000}
build=${BUILD_FUZZ:-build-fuzz}
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz-pjlink: clang++ not found; the PJLink session is not fuzzed"
    exit 0
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_SANITIZE=ON -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF >/dev/null
cmake --build "$build" --target pjlink_session_fuzzer

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
log="$build/pjlink-fuzz.log"
status=0
# Inputs a little longer than a few lines at their limit.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/remote/pjlink_session_fuzzer" -seed=1 -runs="$runs" -max_len=800 -timeout=10 -rss_limit_mb=2048 \
    -dict=remote/fuzz/pjlink.dict -print_final_stats=1 -artifact_prefix="$build/" \
    "$scratch" remote/fuzz/corpus >"$log" 2>&1 || status=$?
grep -E '^(INFO: seed corpus|Done |stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz-pjlink: FAILED (exit $status); the input that failed is in $build/"
    exit "$status"
fi
echo "fuzz-pjlink: no crash, hang or leak in $runs runs"

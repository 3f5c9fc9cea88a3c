#!/usr/bin/env bash
# Fuzzes the reading of the simulated viewer's state file with libFuzzer,
# under AddressSanitizer and UndefinedBehaviorSanitizer:
#
#   scripts/fuzz-viewer-state.sh [RUNS]     (default 400000, under a minute)
#
# A repeatable run: the same seed, the seed files in device/fuzz/corpus/
# and the words of device/fuzz/viewer_state.dict every time, and what it
# finds goes to a scratch folder that is removed afterwards. Builds in
# build-fuzz/ with clang (skipped, with a note, when clang++ is not there).
# Fails on a crash, a hang (10 s for one input), a leak or a broken rule of
# the reader; the input that failed is left in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-400000}
build=${BUILD_FUZZ:-build-fuzz}
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz-viewer-state: clang++ not found; the state file's reader is not fuzzed"
    exit 0
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_SANITIZE=ON -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF >/dev/null
cmake --build "$build" --target viewer_state_fuzzer

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
log="$build/viewer-state-fuzz.log"
status=0
# Inputs a little longer than the longest file that is read at all.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/device/viewer_state_fuzzer" -seed=1 -runs="$runs" -max_len=4200 -timeout=10 -rss_limit_mb=2048 \
    -dict=device/fuzz/viewer_state.dict -print_final_stats=1 -artifact_prefix="$build/" \
    "$scratch" device/fuzz/corpus >"$log" 2>&1 || status=$?
grep -E '^(INFO: seed corpus|Done |stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz-viewer-state: FAILED (exit $status); the input that failed is in $build/"
    exit "$status"
fi
echo "fuzz-viewer-state: no crash, hang or leak in $runs runs"

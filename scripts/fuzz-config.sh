#!/usr/bin/env bash
# Fuzzes the reading of the configuration file with libFuzzer, under
# AddressSanitizer and UndefinedBehaviorSanitizer:
#
#   scripts/fuzz-config.sh [SECONDS]     (default 60)
#
# Builds in build-fuzz/ with clang (skipped, with a note, when clang++ is not
# there). Starts from the seed files in config/fuzz/corpus/ and keeps what
# it finds in build-fuzz/config-corpus/ for the next run. Fails on a crash,
# a hang (10 s for one input), a leak or a broken rule of the reader; prints
# the number of inputs run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${BUILD_FUZZ:-build-fuzz}
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz-config: clang++ not found; the configuration reader is not fuzzed"
    exit 0
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_SANITIZE=ON -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF >/dev/null
cmake --build "$build" --target config_reader_fuzzer

# Save config flushes to the disk; a memory file system keeps that cheap.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
VELMORA_FUZZ_WORK=$(mktemp -d "$shm/velmora-fuzz.XXXXXX")
export VELMORA_FUZZ_WORK
trap 'rm -rf "$VELMORA_FUZZ_WORK"' EXIT

corpus="$build/config-corpus"
mkdir -p "$corpus"
log="$build/config-fuzz.log"
status=0
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/config/config_reader_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/" "$corpus" config/fuzz/corpus >"$log" 2>&1 || status=$?
grep -E '^(INFO: seed corpus|Done |stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz-config: FAILED (exit $status); the input that failed is in $build/"
    exit "$status"
fi
echo "fuzz-config: no crash, hang or leak in ${seconds} s"

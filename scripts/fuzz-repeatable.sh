#!/usr/bin/env bash
# One repeatable libFuzzer run of a fuzz target, under AddressSanitizer and
# UndefinedBehaviorSanitizer: the same seed, the target's seed files and
# dictionary every time, and what it finds goes to a scratch folder that is
# removed afterwards. The scripts of each target call it:
#
#   scripts/fuzz-repeatable.sh NAME TARGET FOLDER RUNS MAX_LEN WHAT
#
# NAME names the run in its lines; TARGET is the fuzzer's CMake target, built
# in FOLDER/ of the build (its seed files in FOLDER/fuzz/corpus/, its words
# in FOLDER/fuzz/*.dict); MAX_LEN bounds an input; WHAT says what goes
# unfuzzed without clang. Builds in build-fuzz/ with clang (skipped, with a
# note, when clang++ is not there). Fails on a crash, a hang (10 s for one
# input), a leak or a broken rule; the input that failed is left in the
# build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

name=$1 target=$2 folder=$3 runs=$4 max_len=$5 what=$6
build=${BUILD_FUZZ:-build-fuzz}
if ! command -v clang++ >/dev/null 2>&1; then
    echo "$name: clang++ not found; $what is not fuzzed"
    exit 0
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_SANITIZE=ON -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF >/dev/null
cmake --build "$build" --target "$target"

dictionary=$(ls "$folder"/fuzz/*.dict)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
log="$build/$name.log"
status=0
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/$folder/$target" -seed=1 -runs="$runs" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -dict="$dictionary" -print_final_stats=1 -artifact_prefix="$build/" \
    "$scratch" "$folder/fuzz/corpus" >"$log" 2>&1 || status=$?
grep -E '^(INFO: seed corpus|Done |stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "$name: FAILED (exit $status); the input that failed is in $build/"
    exit "$status"
fi
echo "$name: no crash, hang or leak in $runs runs"

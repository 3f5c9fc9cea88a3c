#!/usr/bin/env bash
# Checks the sources' style, builds everything and runs every test: the
# native build, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzzers (the audio files, a minute of the
# configuration reader, the simulated viewer's state file), and the Windows
# builds (the 64-bit programs run under wine).
# Every build here treats warnings as errors.
#
# The Windows lane runs beside the Linux lanes from the start: on a fresh
# machine its libraries (Qt among them) take most of the time, and the
# Linux builds and tests fill the gaps its build leaves. Its output goes to
# build-logs/windows.log and is printed when it has ended. Each part's wall
# and CPU time are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
logs=$PWD/build-logs
rm -rf "$logs"
mkdir -p "$logs"
started=$SECONDS

# Runs a command (or a function) as one part of the run and notes its wall
# and CPU time (user + system of the processes it started) in
# build-logs/times. The part runs in a subshell of its own, so that the CPU
# of the Windows lane, which ends meanwhile, is not counted as this part's.
# A failing part ends the run, as any failing step does.
timed() {   # part-name command...
    local part=$1 start=$SECONDS mark
    shift
    mark=$logs/.cpu-${part//[^A-Za-z0-9]/_}
    (
        "$@"
        times >"$mark"
    )
    awk -v part="$part" -v wall=$((SECONDS - start)) '
        function seconds(text) { split(text, t, "m"); return t[1] * 60 + t[2] }
        FNR == 2 { cpu = seconds($1) + seconds($2) }
        END { printf "%-34s %6d s %6.0f s\n", part, wall, cpu }' "$mark" >>"$logs/times"
}

# A part that fails ends the run; the Windows lane must not live on after it.
windows_pid=""
end_tree() {   # a process and all its descendants
    local child
    for child in $(pgrep -P "$1" || true); do
        end_tree "$child"
    done
    kill "$1" 2>/dev/null || true
}
trap '[ -z "$windows_pid" ] || end_tree "$windows_pid"' EXIT

# The style first: it takes seconds, and a source out of style fails the
# run before anything is built.
timed "style (clang-format)" ./scripts/check-format.sh

if [ -x scripts/windows-build-and-test.sh ]; then
    WINDOWS_CMAKE_ARGS="-DVELMORA_WERROR=ON ${WINDOWS_CMAKE_ARGS:-}" STEP_TIMES_FILE="$logs/windows-steps" \
        timed "Windows lane (all of it)" ./scripts/windows-build-and-test.sh >"$logs/windows.log" 2>&1 &
    windows_pid=$!
    echo "The Windows lane runs beside the Linux lanes; its output: $logs/windows.log"
fi

run_suite() {
    local dir=$1 name=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja -DVELMORA_WERROR=ON "$@"
    timed "$name: build" cmake --build "$dir" -j "$jobs"
    timed "$name: tests" ctest --test-dir "$dir" --no-tests=error --output-on-failure --timeout 300 -j "$jobs"
}

# Line tables (-g1) are all the debug information a failing test's stack
# trace needs; full information made the builds about a third longer.
optimised_with_lines="-O2 -g1 -DNDEBUG"
run_suite build native -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimised_with_lines" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimised_with_lines"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite build-sanitize "ASan/UBSan" -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1

# The fuzzers, where clang (libFuzzer) is at hand: a short, repeatable run
# from the seed corpus. New inputs go to a scratch folder; one that fails
# is left as crash-*/timeout-* in the working folder.
fuzz_audio() {
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimised_with_lines" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimised_with_lines"
    cmake --build build-fuzz -j "$jobs" --target audio_file_fuzzer
    local scratch
    scratch=$(mktemp -d)
    build-fuzz/audio/backend/audio_file_fuzzer -seed=1 -runs=5000 -timeout=10 -rss_limit_mb=2048 \
        "$scratch" build-fuzz/audio/backend/audio_seed_corpus
    rm -rf "$scratch"
}
if command -v clang++ >/dev/null; then
    timed "fuzzers: audio files" fuzz_audio
else
    echo "clang++ not found: the fuzzers are not built"
fi
# The configuration reader under libFuzzer for a minute (clang, ASan+UBSan).
timed "fuzzers: configuration reader" ./scripts/fuzz-config.sh 60
# The simulated viewer's state file reader: a fixed, repeatable run, under a minute.
timed "fuzzers: viewer state file" ./scripts/fuzz-viewer-state.sh
# The PJLink session: a fixed, repeatable run, under 20 s.
timed "fuzzers: PJLink session" ./scripts/fuzz-pjlink.sh

windows_status=0
if [ -n "$windows_pid" ]; then
    echo "Waiting for the Windows lane..."
    wait "$windows_pid" || windows_status=$?
    windows_pid=""
    cat "$logs/windows.log"
fi

echo
echo "Times (wall, CPU) of each part; the Windows lane ran beside the others:"
cat "$logs/times"
[ -f "$logs/windows-steps" ] && sed 's/^/  Windows: /' "$logs/windows-steps"
echo "whole run: $((SECONDS - started)) s"
exit "$windows_status"

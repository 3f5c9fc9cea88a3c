#!/usr/bin/env bash
# Builds everything and runs every test: the native build, the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, a minute of fuzzing
# the configuration reader, and the Windows builds (the 64-bit programs run
# under wine). Every build here treats warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy

run_suite() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DVELMORA_WERROR=ON "$@"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --no-tests=error --output-on-failure --timeout 300 -j "$jobs"
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON
# The fuzzers, where clang (libFuzzer) is at hand: a short, repeatable run
# from the seed corpus. New inputs go to a scratch folder; one that fails
# is left as crash-*/timeout-* in the working folder.
if command -v clang++ >/dev/null; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF
    cmake --build build-fuzz -j "$jobs" --target audio_file_fuzzer
    scratch=$(mktemp -d)
    build-fuzz/audio/backend/audio_file_fuzzer -seed=1 -runs=5000 -timeout=10 -rss_limit_mb=2048 \
        "$scratch" build-fuzz/audio/backend/audio_seed_corpus
    rm -rf "$scratch"
else
    echo "clang++ not found: the fuzzers are not built"
fi
# The configuration reader under libFuzzer for a minute (clang, ASan+UBSan).
./scripts/fuzz-config.sh 60
if [ -x scripts/windows-build-and-test.sh ]; then
    WINDOWS_CMAKE_ARGS="-DVELMORA_WERROR=ON ${WINDOWS_CMAKE_ARGS:-}" ./scripts/windows-build-and-test.sh
fi

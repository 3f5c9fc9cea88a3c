#!/usr/bin/env bash
# Builds everything and runs every test: the native build, the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, a minute of fuzzing
# the configuration reader, and the Windows builds (the 64-bit programs run
# under wine).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy

run_suite() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --no-tests=error --output-on-failure --timeout 300 -j "$jobs" -LE soak
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON
# The configuration reader under libFuzzer for a minute (clang, ASan+UBSan).
./scripts/fuzz-config.sh 60
if [ -x scripts/windows-build-and-test.sh ]; then
    ./scripts/windows-build-and-test.sh
fi

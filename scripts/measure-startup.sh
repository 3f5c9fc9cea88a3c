#!/usr/bin/env bash
# Measures the console's start-up to its window against a bare Qt window of
# the same size (bench/bare_window), on a virtual display (Xvfb): each
# program is started in turn, and the time until its window appears is
# taken by looking for it every 10 ms with `xwininfo -root -tree`. The
# console runs on the simulated viewer, SDL's dummy audio output and a
# statistics database of its own, in a fresh folder each time. Run by hand;
# prints each round and the medians.
#
#   scripts/measure-startup.sh [ROUNDS]     (default 10)
#
# VELMORA_BENCH_BUILD_DIR names the Release build folder (default:
# build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
bench=${VELMORA_BENCH_BUILD_DIR:-build-bench}

./scripts/install-deps.sh
cmake -S . -B "$bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCHMARKS=ON -DVELMORA_TESTS=OFF >/dev/null
cmake --build "$bench" -j "$(nproc)" --target Velmora_viewer bare_window >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    work=$1 build=$2 rounds=$3
    export SDL_AUDIODRIVER=dummy
    # Milliseconds from the start of the command until a window whose name
    # begins with the title is there (at most 10 s); the program is ended then.
    appears() {   # title command...
        local title=$1 started ended program n
        shift
        started=$(date +%s%N)
        "$@" >/dev/null 2>&1 &
        program=$!
        for n in $(seq 1000); do
            xwininfo -root -tree 2>/dev/null | grep -q "\"$title" && break
            sleep 0.01
        done
        ended=$(date +%s%N)
        kill "$program"
        wait "$program" 2>/dev/null || true
        echo $(((ended - started) / 1000000))
    }
    median() { sort -n | awk "{ v[NR] = \$1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }"; }
    for round in $(seq "$rounds"); do
        folder=$work/round$round
        mkdir -m 700 "$folder"
        console=$(cd "$folder" && VELMORA_PORT="sim:$folder/viewer" appears "Velmora 3D slide viewer" \
            "$build/app/Velmora_viewer" --dummy-audio-fallback --statistics-database "$folder/statistics.db")
        bare=$(appears "Bare window" "$build/bench/bare_window")
        echo "round $round: console $console ms, bare window $bare ms"
        echo "$console" >>"$work/console"
        echo "$bare" >>"$work/bare"
    done
    console=$(median <"$work/console")
    bare=$(median <"$work/bare")
    awk -v c="$console" -v b="$bare" "BEGIN { printf \"median: console %s ms, bare window %s ms (%.2fx)\\n\", c, b, c / b }"
' measure "$work" "$(realpath "$bench")" "$rounds"

#!/usr/bin/env bash
# Measures the CPU time that the console costs while it sits idle: its window
# on a virtual display (Xvfb), the simulated viewer, the real clock. Run by
# hand; prints the share of one core over the measuring time, in all and per
# thread, from the kernel's per-thread run time (/proc/PID/task/*/schedstat,
# nanoseconds).
#
#   scripts/measure-console-cpu.sh [stopped|waiting] [SECONDS]
#
#   stopped  the console as started, no show (the default)
#   waiting  "Run show at startup" saved in the configuration: the show runs
#            and waits for a visitor, polling the hand buttons every 100 ms;
#            then what the same waiting costs on each port back-end
#
# The console measured runs on the simulated viewer in a file. The viewer in
# memory (the tests' and the benchmarks') is no choice of the console: its
# figure is the engine's CPU for one second of waiting in virtual time, from
# show_presentation_bench (Release). A parallel port (ppdev, inpout) is not
# there to be measured on a machine without one.
#
# VELMORA_BUILD_DIR names the build folder (default: build), and
# VELMORA_BENCH_BUILD_DIR the benchmarks' (default: build-bench).
# VELMORA_EXHIBIT_SETTINGS=FILE gives the console that velmora-exhibit.ini
# (for example one that switches the PJLink remote control on).
set -euo pipefail
cd "$(dirname "$0")/.."
state=${1:-stopped}
seconds=${2:-60}
case $state in stopped|waiting) ;; *) echo "usage: $0 [stopped|waiting] [SECONDS]" >&2; exit 2 ;; esac

build=${VELMORA_BUILD_DIR:-build}

./scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target Velmora_viewer viewer_sim >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VELMORA_PORT="sim:$work/viewer" SDL_AUDIODRIVER=dummy
"$build"/tools/viewer_sim reset --slides 10 >/dev/null
if [ "$state" = waiting ]; then
    # The default configuration with "Run show at startup" ticked (line 18,
    # the value under the Show_at_startup key).
    sed '18s/^0/1/' config/fuzz/corpus/default.cfg >"$work/Velmora_viewer.cfg"
fi
if [ -n "${VELMORA_EXHIBIT_SETTINGS:-}" ]; then
    install -m 600 "$VELMORA_EXHIBIT_SETTINGS" "$work/velmora-exhibit.ini"
fi

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    cd "$1"
    "$2/app/Velmora_viewer" --dummy-audio-fallback >console.log 2>&1 &
    console=$!
    sleep 5   # start-up, the window drawn, the show started
    declare -A before
    for task in /proc/$console/task/*; do before[${task##*/}]=$(cut -d" " -f1 "$task/schedstat"); done
    sleep "$3"
    # Run time per thread over the measuring time (a thread that started
    # meanwhile counts from 0).
    total=0
    for task in /proc/$console/task/*; do
        tid=${task##*/}
        used=$(( $(cut -d" " -f1 "$task/schedstat") - ${before[$tid]:-0} ))
        total=$((total + used))
        [ "$used" -gt 0 ] && awk -v ns=$used -v s="$3" -v name="$(cat "$task/comm")" \
            "BEGIN { printf \"  %-16s %.3f %%\\n\", name, ns / (s * 1e7) }"
    done
    echo "console ($4), $3 s: $(awk -v ns=$total -v s="$3" "BEGIN { printf \"%.3f %% of one core\", ns / (s * 1e7) }")"
    kill $console
    wait $console 2>/dev/null || true
' measure "$work" "$(realpath "$build")" "$seconds" "$state" | tee "$work/measured"

if [ "$state" = waiting ]; then
    bench=${VELMORA_BENCH_BUILD_DIR:-build-bench}
    cmake -S . -B "$bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCHMARKS=ON -DVELMORA_TESTS=OFF >/dev/null
    cmake --build "$bench" -j "$(nproc)" --target show_presentation_bench >/dev/null
    # The median CPU of one second of waiting, in microseconds.
    memory_us=$("$bench"/bench/show_presentation_bench --benchmark_filter=BM_OneSecondWaitingForAVisitor \
        --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
        awk -F, '/_median"/ { print $4 }')
    echo "waiting for a visitor, per port back-end:"
    echo "  simulated viewer in a file   $(sed -n 's/^console (waiting), [0-9]* s: //p' "$work/measured") (the console above)"
    awk -v us="$memory_us" 'BEGIN { printf "  simulated viewer in memory   %.4f %% of one core (%.1f us of CPU a second, virtual time)\n", us / 1e4, us }'
    echo "  ppdev, inpout                not measurable here: no parallel port on this machine"
fi

#!/usr/bin/env bash
# Builds the console and starts it on the simulated viewer, with the viewer's
# own window beside it. Extra arguments go to Velmora_viewer.
#
#   VELMORA_SIM_FILE   the simulated viewer's state file (default: build/simulated-viewer)
#   VELMORA_SLIDES     drum positions of a fresh simulated viewer (default 10)
#
# Without a sound card the console plays to SDL's silent dummy output and
# says so; without a display it runs on a virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target Velmora_viewer viewer_window viewer_sim

sim_file=${VELMORA_SIM_FILE:-$PWD/build/simulated-viewer}
export VELMORA_PORT="sim:$sim_file"
[ -f "$sim_file" ] || build/tools/viewer_sim reset --slides "${VELMORA_SLIDES:-10}"
echo "Simulated viewer: $sim_file ($(build/tools/viewer_sim status))"
echo "Try: VELMORA_PORT=$VELMORA_PORT build/tools/viewer_sim press next"

display=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: running on a virtual one (Xvfb). Close with Ctrl+C."
    display=(xvfb-run -a -s "-screen 0 1280x800x24")
fi

"${display[@]}" bash -c '
    build/app/viewer_window &
    viewer_window=$!
    trap "kill $viewer_window 2>/dev/null" EXIT
    build/app/Velmora_viewer --dummy-audio-fallback "$@"
' run-simulated "$@"

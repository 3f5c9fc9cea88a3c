#!/usr/bin/env bash
# One run of the Windows console on a display (run by
# windows-build-and-test.sh under xvfb-run):
#   windows-smoke-run.sh WINE64 Velmora_viewer.exe SMOKE_FOLDER
# Starts the console, waits until its window is on the screen, takes a
# picture of the screen, closes the window the way a user does (WM_CLOSE)
# and waits for the console to end. Fails when any of it does not happen
# within its time or the console ends with an error.
set -uo pipefail
wine64=$1 exe=$2 smoke=$3
caption='Velmora 3D slide viewer control'

"$wine64" "$exe" --folder "${SMOKE_FOLDER:-$smoke/folder}" >"$smoke/stdout.txt" 2>"$smoke/stderr.txt" &
console=$!

shown=false
for _ in $(seq 240); do
    if xwininfo -root -tree 2>/dev/null | grep "\"$caption" >/dev/null; then
        shown=true
        break
    fi
    kill -0 "$console" 2>/dev/null || break
    sleep 0.5
done
if ! $shown; then
    echo "the console's window did not appear within 120 s" >&2
    kill "$console" 2>/dev/null
    cat "$smoke/stderr.txt" >&2
    exit 1
fi
xwininfo -root -tree | grep "\"$caption"
sleep 2   # let it draw
if command -v xwd >/dev/null; then
    xwd -root -silent >"$smoke/screen.xwd" 2>/dev/null && echo "picture of the screen: $smoke/screen.xwd"
fi

# Closing the window: taskkill without /F sends WM_CLOSE, as the window's
# close button does.
"$wine64" taskkill /IM "$(basename "$exe")" >/dev/null 2>&1
for _ in $(seq 120); do
    kill -0 "$console" 2>/dev/null || break
    sleep 0.5
done
if kill -0 "$console" 2>/dev/null; then
    echo "the console did not end within 60 s of its window being closed" >&2
    kill "$console" 2>/dev/null
    cat "$smoke/stderr.txt" >&2
    exit 1
fi
wait "$console"
status=$?
echo "the console ended with exit code $status"
if ((status != 0)); then
    cat "$smoke/stderr.txt" >&2
    exit 1
fi

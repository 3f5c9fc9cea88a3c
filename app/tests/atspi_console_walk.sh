#!/usr/bin/env bash
# Runs atspi_console_walk.py on a virtual display with a session bus of its
# own, on which the accessibility bus starts when asked for.
#   atspi_console_walk.sh CONSOLE
# Exit code 77 (skipped) when a display, a session bus or pyatspi cannot be had.
set -uo pipefail
here=$(dirname "$0")
for tool in xvfb-run dbus-run-session /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }
exec xvfb-run -a dbus-run-session -- /usr/bin/python3 "$here/atspi_console_walk.py" "$1"

#!/usr/bin/env bash
# Fuzzes the reading of the simulated viewer's state file with libFuzzer
# (scripts/fuzz-repeatable.sh says how):
#
#   scripts/fuzz-viewer-state.sh [RUNS]     (default 400000, under a minute)
#
# Inputs a little longer than the longest file that is read at all.
exec "$(dirname "$0")/fuzz-repeatable.sh" fuzz-viewer-state viewer_state_fuzzer device "${1:-400000}" 4200 \
    "the state file's reader"

#!/usr/bin/env bash
# Fuzzes a PJLink session (remote/) with libFuzzer (scripts/fuzz-repeatable.sh
# says how):
#
#   scripts/fuzz-pjlink.sh [RUNS]     (default 200000, about 10 s)
#
# Inputs a little longer than a few lines at their limit.
exec "$(dirname "$0")/fuzz-repeatable.sh" fuzz-pjlink pjlink_session_fuzzer remote "${1:-200000}" 800 \
    "the PJLink session"

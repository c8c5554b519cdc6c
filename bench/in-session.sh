#!/usr/bin/env bash
# Runs a command inside the end-to-end tests' desktop session (tests/shell/e2e/session.sh): a private X
# server with openbox and trayer, and a private PulseAudio server whose microphone is fed by the
# "orvane_e2e_speech" sink. The command sees DISPLAY, PULSE_SERVER and ORVANE_SESSION (the session's temp
# folder); its exit status is this script's. Everything is stopped and removed afterwards.
#
#   in-session.sh COMMAND [ARGUMENTS...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGUMENTS...]" >&2; exit 2; }
. "$(dirname "$0")/../tests/shell/e2e/session.sh"
session_begin
session_start_x >&2
session_start_pulse >&2
status=0
ORVANE_SESSION=$tmp "$@" || status=$?
exit "$status"

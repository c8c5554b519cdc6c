#!/usr/bin/env bash
# The five librivox recordings of pocketsphinx-testdata dictated through the real orvane program, the first
# dictation after its launch included, scored against the texts read in them:
#
#   run-e2e-recordings.sh ORVANE TEST-WINDOW WORD-ERRORS INPUT MODE MAX-PERCENT
#
# INPUT is the session's default source (session.sh): "echo-cancellable" records through orvane's echo
# canceller, "monitor" records the raw input (the canceller cannot be loaded there; orvane says so once).
# MODE is the trigger mode: "toggle" (right Alt pressed before and after each recording) or "automatic"
# (hands-free: the speech itself starts the dictation, the silence after it ends it; the canceller has then
# heard nothing but silence since the launch). Every dictation must be delivered, the word errors over the
# five (WORD-ERRORS, the scorer) must stay at or under MAX-PERCENT, no capture may log lost audio, and after
# a quit the sound server holds no echo canceller of orvane's.
set -euo pipefail

if [ $# -ne 6 ]; then
    echo "usage: $0 ORVANE TEST-WINDOW WORD-ERRORS INPUT MODE MAX-PERCENT" >&2
    exit 2
fi
orvane_binary=$1 window_binary=$2 word_errors=$3 input=$4 mode=$5 max_percent=$6
recordings=/usr/share/pocketsphinx/test/data/librivox
references=$(dirname "$0")/../../data/sphinx/references.txt
ids=(sense_and_sensibility_01_austen_64kb-0880 sense_and_sensibility_01_austen_64kb-0870
    sense_and_sensibility_01_austen_64kb-0890 sense_and_sensibility_01_austen_64kb-0920
    sense_and_sensibility_01_austen_64kb-0930)

show_logs() {
    show_tail "orvane.log" "$orvane_log"
    show_tail "orvane's standard output" "$tmp/orvane.out"
    show_tail "PulseAudio log" "$pulse_log"
}
. "$(dirname "$0")/session.sh"
session_begin
for id in "${ids[@]}"; do
    [ -r "$recordings/$id.wav" ] || fail "missing recording: $recordings/$id.wav (pocketsphinx-testdata)"
done
history_dir=$tmp/orvane/data/Orvane/history

session_start_x
session_start_pulse "$input"
session_start_window "$window_binary"
mkdir -p "$tmp/orvane/config/orvane"
echo "{\"triggerMode\": \"$mode\"}" >"$tmp/orvane/config/orvane/defaults.json"
session_run_orvane "$orvane_binary"
if [ "$mode" = automatic ]; then
    wait_for 10 "hands-free monitor" logged ' hands-free monitor started$'
    # The canceller has been listening to silence for a while when the user first speaks.
    sleep 3
fi

dictations() { cat "$history_dir"/*.jsonl 2>/dev/null | wc -l; }
for ((n = 0; n < ${#ids[@]}; n++)); do
    id=${ids[$n]}
    step "dictation $((n + 1)): $id"
    wait_for 10 "active test window" activate_window
    session_dictate "$mode" "$recordings/$id.wav" "$n"
    delivered() { [ "$(dictations)" -gt "$n" ]; }
    wait_for 30 "dictation $((n + 1)) in the history" delivered
    # The paste is over before the next dictation begins.
    wait_for 10 "paste of dictation $((n + 1))" logged_more_than "$n" ' insert: '
    if [ "$mode" = automatic ]; then
        # The monitor listens again before the next recording is played.
        wait_for 10 "hands-free monitor" logged_more_than "$((n + 1))" ' hands-free monitor started$'
    fi
done

scores=$("$word_errors" "$history_dir"/*.jsonl "$references" "${ids[@]}") || fail "cannot score the dictations"
echo "$scores"
percent=$(tail -n 1 <<<"$scores" | awk '{print $4}')
step "word errors ($input, $mode): $percent %"
awk -v p="$percent" -v max="$max_percent" 'BEGIN { exit !(p <= max) }' ||
    fail "word errors $percent % over $max_percent % ($input, $mode)"
# The capture's frames kept up with the clock in every dictation.
[ "$(count_logged ' capture lost audio: ')" -eq 0 ] || fail "orvane logged lost audio ($input, $mode)"
if [ "$input" = monitor ]; then
    [ "$(count_logged ' voice processing unavailable: ')" -eq 1 ] ||
        fail "\"voice processing unavailable\" is not logged exactly once"
fi
# The echo canceller orvane loaded goes with it: the user's sound server lists no device of orvane's after a
# quit.
session_quit_orvane
[ "$orvane_status" -eq 0 ] || fail "orvane ended with status $orvane_status"
echo_cancellers=$(pactl list modules short | grep -c module-echo-cancel) || true
[ "${echo_cancellers:-0}" -eq 0 ] || fail "the echo canceller is still loaded after orvane quit"
step "passed"

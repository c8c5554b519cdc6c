#!/usr/bin/env bash
# The five librivox recordings dictated through the real orvane program in several launches on one private
# desktop session (tests/shell/e2e/session.sh), to compare the first dictation of a launch with the later
# ones and the trigger modes with each other. The recordings come in the same order in every launch; with
# ORVANE_BENCH_ROTATE=1 launch n begins with the n-th recording (and goes on in turn), so that over five
# launches the first dictations hold each recording once:
#
#   recordings-launches.sh ORVANE TEST-WINDOW WORD-ERRORS INPUT MODE LAUNCHES
#
# INPUT and MODE as for tests/shell/e2e/run-e2e-recordings.sh. Prints one line per dictation,
#   launch <n> dictation <m> <id> errors <e>/<words> first-two <ok|WRONG> resync <r> drop-source <d> lost <l>: <text>
# where first-two says whether the first two words came out right (as the scorer counts words), resync and
# drop-source count the sound server's echo-canceller lines ("Doing resync", "Playback too far ahead ...,
# drop source") logged from the start of the recording to the end of its capture, and lost counts orvane's
# "capture lost audio" lines of the dictation (its capture's frames against the clock); then the totals: the
# word errors of the first dictations of the launches, of the later ones and of all, the first-two-words
# misses, the drop-source lines of the whole run and of the dictations with the largest of their byte
# counts, and the lost-audio lines. Exits 1 when a dictation is not delivered.
#
# With ORVANE_BENCH_RECOGNISER naming orvane_sphinx_first_recognition, each launch's recordings are also
# recognised straight from their files in one process of that program, in the launch's order: each line then
# ends its counts with "alone <ok|WRONG>", the first two words of that text, and the totals say how many of
# those were wrong. It tells the words the recogniser itself gets wrong from those lost on the way to it.
#
# PulseAudio's echo canceller discards no microphone sample when it resyncs: "drop source N" lets the first
# N bytes through without cancelling echo in them, in whole blocks of the canceller (10 ms of the filtered
# source's format, logged as "Created source ... orvane_echo_cancel with sample spec ..."), and takes the
# rest off the playback it compares with. A drop below one block leaves every microphone sample cancelled.
# ORVANE_BENCH_LOGS (see the end) keeps the logs.
set -euo pipefail

if [ $# -ne 6 ]; then
    echo "usage: $0 ORVANE TEST-WINDOW WORD-ERRORS INPUT MODE LAUNCHES" >&2
    exit 2
fi
orvane_binary=$1 window_binary=$2 word_errors=$3 input=$4 mode=$5 launches=$6
here=$(dirname "$0")
recordings=/usr/share/pocketsphinx/test/data/librivox
references=$here/../tests/data/sphinx/references.txt
ids=(sense_and_sensibility_01_austen_64kb-0880 sense_and_sensibility_01_austen_64kb-0870
    sense_and_sensibility_01_austen_64kb-0890 sense_and_sensibility_01_austen_64kb-0920
    sense_and_sensibility_01_austen_64kb-0930)

show_logs() {
    show_tail "orvane.log" "$orvane_log"
    show_tail "PulseAudio log" "$pulse_log"
}
. "$here/../tests/shell/e2e/session.sh"
session_begin
session_start_x
session_start_pulse "$input"
session_start_window "$window_binary"
mkdir -p "$tmp/orvane/config/orvane"
echo "{\"triggerMode\": \"$mode\"}" >"$tmp/orvane/config/orvane/defaults.json"

pulse_lines() { wc -l <"$pulse_log"; }
# pulse_count FROM TO PATTERN: the lines of the sound server's log after line FROM, up to line TO, that hold
# the pattern.
pulse_count() {
    local count
    [ "$2" -gt "$1" ] || { echo 0; return; }
    count=$(sed -n "$(($1 + 1)),${2}p" "$pulse_log" | grep -c -e "$3") || true
    echo "${count:-0}"
}
# first_two_right ID TEXT: the first two words of the text are those of the recording, as the scorer reads
# words. The recogniser writes the spoken "mister" as "Mr", which is a word heard right.
first_two_right() {
    sed -n "s/^\($1\) \([^ ]*\) \([^ ]*\).*/\1 \2 \3/p" "$references" >"$tmp/first-two.txt"
    awk '{ for (i = 1; i <= 2; i++) if (tolower($i) ~ /^mr\.?$/) $i = "mister"; print $1, $2 }' <<<"$2" \
        >"$tmp/first-two-text.txt"
    "$word_errors" --lines "$tmp/first-two-text.txt" "$tmp/first-two.txt" "$1" | grep -q "^total 0 "
}

first_errors=0 first_words=0 later_errors=0 later_words=0 misses=0 dictation_drops=0 largest_drop=0 losses=0
alone_misses=0
for ((launch = 1; launch <= launches; launch++)); do
    history_dir=$tmp/orvane/data/Orvane/history
    rm -rf "$history_dir"
    session_run_orvane "$orvane_binary" >&2
    if [ "$mode" = automatic ]; then
        wait_for 10 "hands-free monitor" logged ' hands-free monitor started$'
        sleep 3
    fi
    order=("${ids[@]}")
    if [ "${ORVANE_BENCH_ROTATE:-0}" = 1 ]; then
        shift_by=$(((launch - 1) % ${#ids[@]}))
        order=("${ids[@]:$shift_by}" "${ids[@]:0:$shift_by}")
    fi
    if [ -n "${ORVANE_BENCH_RECOGNISER:-}" ]; then
        files=()
        for id in "${order[@]}"; do files+=("$recordings/$id.wav"); done
        "$ORVANE_BENCH_RECOGNISER" "${files[@]}" | sed -n 's/^text=//p' >"$tmp/alone.txt"
    fi
    for ((n = 0; n < ${#order[@]}; n++)); do
        id=${order[$n]}
        wait_for 10 "active test window" activate_window
        from=$(pulse_lines)
        lost_before=$(count_logged ' capture lost audio: ')
        session_dictate "$mode" "$recordings/$id.wav" "$n"
        if [ "$mode" = automatic ]; then
            wait_for 10 "silence end of dictation $((n + 1))" logged_more_than "$n" ' hands-free: silence'
        fi
        to=$(pulse_lines)
        delivered() { [ "$(cat "$history_dir"/*.jsonl 2>/dev/null | wc -l)" -gt "$n" ]; }
        wait_for 30 "dictation $((n + 1)) in the history" delivered
        wait_for 10 "paste of dictation $((n + 1))" logged_more_than "$n" ' insert: '
        resyncs=$(pulse_count "$from" "$to" 'Doing resync')
        drops=$(pulse_count "$from" "$to" 'drop source')
        dictation_drops=$((dictation_drops + drops))
        if [ "$drops" -gt 0 ]; then
            for bytes in $(sed -n "$((from + 1)),${to}p" "$pulse_log" | sed -n 's/.*drop source \([0-9]*\).*/\1/p'); do
                if [ "$bytes" -gt "$largest_drop" ]; then largest_drop=$bytes; fi
            done
        fi
        lost=$(($(count_logged ' capture lost audio: ') - lost_before))
        losses=$((losses + lost))
        if [ "$mode" = automatic ]; then
            wait_for 10 "hands-free monitor" logged_more_than "$((n + 1))" ' hands-free monitor started$'
        fi
        line=$("$word_errors" "$history_dir"/*.jsonl "$references" "${order[@]:0:$((n + 1))}" | sed -n "$((n + 1))p")
        read -r _ errors words _ <<<"$line"
        text=${line#*: }
        two=ok
        first_two_right "$id" "$text" || { two=WRONG; misses=$((misses + 1)); }
        alone=""
        if [ -n "${ORVANE_BENCH_RECOGNISER:-}" ]; then
            alone=" alone ok"
            first_two_right "$id" "$(sed -n "$((n + 1))p" "$tmp/alone.txt")" ||
                { alone=" alone WRONG"; alone_misses=$((alone_misses + 1)); }
        fi
        if [ "$n" -eq 0 ]; then
            first_errors=$((first_errors + errors)) first_words=$((first_words + words))
        else
            later_errors=$((later_errors + errors)) later_words=$((later_words + words))
        fi
        echo "launch $launch dictation $((n + 1)) $id errors $errors/$words first-two $two resync $resyncs" \
            "drop-source $drops lost $lost$alone: $text"
    done
    session_quit_orvane >&2
    session_next_run
done

percent() { awk -v e="$1" -v w="$2" 'BEGIN { printf "%.1f", w ? 100 * e / w : 0 }'; }
echo "word errors ($input, $mode, $launches launches): first dictations $(percent $first_errors $first_words) %," \
    "later ones $(percent $later_errors $later_words) %," \
    "all $(percent $((first_errors + later_errors)) $((first_words + later_words))) %"
if [ -n "${ORVANE_BENCH_RECOGNISER:-}" ]; then
    echo "first two words wrong: $misses of $((launches * ${#ids[@]})) (the recogniser alone: $alone_misses)"
else
    echo "first two words wrong: $misses of $((launches * ${#ids[@]}))"
fi
echo "drop-source lines: $(grep -c 'drop source' "$pulse_log" || true) in the run, $dictation_drops during dictations" \
    "(largest $largest_drop bytes)"
echo "lost-audio lines: $losses"
# ORVANE_BENCH_LOGS=FOLDER keeps the sound server's log and orvane's logs of every launch there.
if [ -n "${ORVANE_BENCH_LOGS:-}" ]; then
    mkdir -p "$ORVANE_BENCH_LOGS"
    cp "$pulse_log" "$ORVANE_BENCH_LOGS/pulse.log"
    cp -r "$tmp/runs" "$ORVANE_BENCH_LOGS/"
fi

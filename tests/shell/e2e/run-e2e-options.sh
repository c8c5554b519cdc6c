#!/usr/bin/env bash
# The self-test options of the real orvane program, one group of them per run:
#
#   run-e2e-options.sh GROUP ORVANE PEER WORD-ERRORS SCREENSHOT SCREENSHOT-FOLDER
#
# GROUP is one of:
#   transcribe-file      the five librivox recordings uploaded through the stand-in transcription server,
#                        scored (WORD-ERRORS --lines) to at most 40 % word errors; a missing path, a file
#                        without read permission, a FIFO, a folder and /dev/zero fail with the server's "-1"
#   write-icon           the icon set and the menu-bar images into a relative folder, their pixel sizes;
#                        a folder under a regular file fails
#   hud-selftest         five show-and-hide cycles of a pill, and the exit soon after "ready"
#   hud-preview          the preview pill with its moving meter (a picture is kept), and the exit 8 s after
#                        "ready"
#   rewrite-test         a rewrite accepted, one rejected (far longer than the text), and no server
#   feedback-test        a report accepted by a loopback server (the outbox is empty after it) and one
#                        refused with HTTP 500 (the report stays in the outbox)
#   server-dictate-test  a test dictation on the transcription server, not running before, of a recording
#                        played into the microphone; the stored engine stays "server-transcription"
#   dictate-test         the same with the stored (on-device) engine
#   feedback, feedback-voice, settings, settings-more
#                        the window each opens, found by its title; a picture of the screen is kept in
#                        SCREENSHOT-FOLDER/GROUP.png; "--settings-more" stores "settingsExpanded";
#                        "--feedback-voice --reverse" opens the form with the text "--reverse" (its
#                        picture is SCREENSHOT-FOLDER/feedback-voice-2.png)
#   process              the program as a Linux process: an option whose standard output is a closed pipe
#                        still ends through the quit path with status 1 (and stops the server it launched);
#                        values taken byte for byte (a folder name that is not UTF-8, one that Qt would take
#                        for its option); a second copy says on standard error that it ran nothing; without
#                        an X11 display the program says so and exits with status 1, and "offscreen" works
#
# PEER is orvane_e2e_peer (the rewrite and HTTP servers), SCREENSHOT orvane_e2e_screenshot. Everything runs
# in a temp folder with a private X server and, for the dictations, a private PulseAudio server (session.sh);
# orvane's home and XDG folders are in it too. Every launch must end through orvane's quit path: the log's
# last line is "quit". Every wait is bounded; a failure prints the ends of the logs.
set -euo pipefail

if [ $# -ne 6 ]; then
    echo "usage: $0 GROUP ORVANE PEER WORD-ERRORS SCREENSHOT SCREENSHOT-FOLDER" >&2
    exit 2
fi
group=$1 orvane_binary=$2 peer_binary=$3 word_errors=$4 screenshot_binary=$5 screenshot_folder=$6
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
recordings=/usr/share/pocketsphinx/test/data/librivox
references=$source_dir/tests/data/sphinx/references.txt
ids=(sense_and_sensibility_01_austen_64kb-0880 sense_and_sensibility_01_austen_64kb-0870
    sense_and_sensibility_01_austen_64kb-0890 sense_and_sensibility_01_austen_64kb-0920
    sense_and_sensibility_01_austen_64kb-0930)
pulse_started=no

show_logs() {
    show_tail "orvane.log" "$orvane_log"
    show_tail "orvane's standard output" "$orvane_out"
    show_tail "transcription server log" "$orvane_logs/asr-server.log"
    show_tail "peer output" "$tmp/peer.out"
    if [ "$pulse_started" = yes ]; then show_tail "PulseAudio log" "$pulse_log"; fi
}
. "$(dirname "$0")/session.sh"
session_begin
defaults_file=$tmp/orvane/config/orvane/defaults.json
history_dir=$tmp/orvane/data/Orvane/history
outbox=$tmp/orvane/data/Orvane/outbox

# --- helpers --------------------------------------------------------------------------------------

# run_option SECONDS ARGUMENTS...: a fresh log, orvane launched with the options, and its own end within
# SECONDS of "ready", through the quit path; sets orvane_status.
run_option() {
    local seconds=$1
    shift
    session_next_run
    session_run_orvane "$orvane_binary" "$@"
    session_wait_orvane "$seconds"
    expect_quit_line
}

expect_quit_line() {
    [ "$(tail -n 1 "$orvane_log" | cut -d' ' -f2-)" = quit ] || fail "the last line of orvane.log is not \"quit\""
}

expect_status() {
    [ "$orvane_status" -eq "$1" ] || fail "orvane exited with status $orvane_status, not $1"
}

expect_logged() {
    logged "$1" || fail "orvane.log has no line matching: $1"
}

# expect_failure TEXT: the failure's line in the log and once more on standard output.
expect_failure() {
    expect_status 1
    grep -qF -e " $1" "$orvane_log" || fail "orvane.log has no line with: $1"
    grep -qF -e "orvane: $1" "$orvane_out" || fail "orvane's standard output has no line with: orvane: $1"
}

# The text after PREFIX on the first log line that has it.
logged_after() {
    grep -m 1 -F -e " $1" "$orvane_log" | sed "s/^[^ ]* $1//"
}

# stored KEY JSON-VALUE: the defaults file holds that value under the key.
stored() {
    [ -f "$defaults_file" ] && grep -Eq "\"$1\"[[:space:]]*:[[:space:]]*$2" "$defaults_file"
}

write_defaults() {
    mkdir -p "$(dirname "$defaults_file")"
    echo "$1" >"$defaults_file"
}

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Nothing may answer on a local server's port before a test that starts or fakes that server.
expect_port_free() {
    port_free "$1" || fail "something already listens on 127.0.0.1:$1"
}

# png_size FILE: "WIDTHxHEIGHT" from the PNG header; fails for a file that is not a PNG.
png_size() {
    local bytes
    bytes=$(od -An -tu1 -N24 "$1" 2>/dev/null | tr -s ' \n' ' ') || return 1
    set -- $bytes
    [ $# -eq 24 ] && [ "$1 $2 $3 $4 ${13} ${14} ${15} ${16}" = "137 80 78 71 73 72 68 82" ] || return 1
    echo "$(((${17} << 24) | (${18} << 16) | (${19} << 8) | ${20}))x$(((${21} << 24) | (${22} << 16) | (${23} << 8) | ${24}))"
}

expect_png() {
    local file=$1 size=$2 actual
    [ -f "$file" ] || fail "missing: $file"
    actual=$(png_size "$file") || fail "not a PNG file: $file"
    [ "$actual" = "$size" ] || fail "$file is $actual, not $size"
}

# start_peer ARGUMENTS...: the peer program serving; sets peer_pid and peer_url.
start_peer() {
    rm -f "$tmp/peer.ready"
    "$peer_binary" "$@" "$tmp/peer.ready" >"$tmp/peer.out" 2>&1 &
    peer_pid=$!
    session_pids=("$peer_pid" "${session_pids[@]}")
    peer_ready() {
        running "$peer_pid" || fail "the peer exited: $(cat "$tmp/peer.out")"
        [ -s "$tmp/peer.ready" ]
    }
    wait_for 10 "peer listening" peer_ready
    peer_url=$(cat "$tmp/peer.ready")
}

# stop_peer: ends the peer, which then prints the requests it received into $tmp/peer.out.
stop_peer() {
    kill -TERM "$peer_pid"
    peer_exited() { ! running "$peer_pid"; }
    wait_for 10 "end of the peer" peer_exited
    wait "$peer_pid" || fail "the peer failed: $(cat "$tmp/peer.out")"
}

# The transcription server orvane launched has gone with orvane's quit.
expect_server_stopped() {
    wait_for 10 "the transcription server's end (port 8020 free)" port_free 8020
}

history_lines() { cat "$history_dir"/*.jsonl 2>/dev/null | wc -l; }

# run_beside SECONDS VARIABLES... -- ARGUMENTS...: orvane run to its end in orvane's clean environment with
# the variables given instead of the display's (e.g. DISPLAY=:5, or none), in $orvane_cwd; its standard
# output and error go to $tmp/beside.out and $tmp/beside.err; sets beside_status. For a second copy beside
# the running one, and for launches without a display.
run_beside() {
    local seconds=$1 variables=()
    shift
    while [ "$1" != -- ]; do
        variables+=("$1")
        shift
    done
    shift
    beside_status=0
    (
        cd "${orvane_cwd:-.}" &&
            exec timeout -s KILL "$seconds" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
                HOME="$tmp/orvane/home" \
                XDG_DATA_HOME="$tmp/orvane/data" XDG_CONFIG_HOME="$tmp/orvane/config" XDG_CACHE_HOME="$tmp/orvane/cache" \
                XDG_STATE_HOME="$tmp/orvane/state" XDG_RUNTIME_DIR="$tmp/orvane/run" "${variables[@]}" \
                "$orvane_binary" "$@" >"$tmp/beside.out" 2>"$tmp/beside.err"
    ) || beside_status=$?
}

# run_into_closed_pipe SECONDS ARGUMENTS...: as run_option, with orvane's standard output a pipe whose
# reader has gone; standard error goes to $orvane_out.
run_into_closed_pipe() {
    local seconds=$1
    shift
    session_next_run
    step "orvane $* | true"
    (
        cd "${orvane_cwd:-.}" &&
            env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
                HOME="$tmp/orvane/home" \
                XDG_DATA_HOME="$tmp/orvane/data" XDG_CONFIG_HOME="$tmp/orvane/config" XDG_CACHE_HOME="$tmp/orvane/cache" \
                XDG_STATE_HOME="$tmp/orvane/state" XDG_RUNTIME_DIR="$tmp/orvane/run" \
                DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
                "$orvane_binary" "$@" 2>"$orvane_out" | true
        exit "${PIPESTATUS[0]}"
    ) &
    orvane_pid=$!
    wait_for 30 "\"ready\" in orvane.log" orvane_ready
    session_wait_orvane "$seconds"
    expect_quit_line
}

expect_said() {
    grep -qxF -e "$1" "$tmp/beside.err" || fail "orvane's standard error has no line: $1 (it has: $(cat "$tmp/beside.err"))"
}

# --- the groups -----------------------------------------------------------------------------------

transcribe_file() {
    local id path text
    for id in "${ids[@]}"; do
        [ -r "$recordings/$id.wav" ] || fail "missing recording: $recordings/$id.wav (pocketsphinx-testdata)"
    done
    session_start_x
    session_setup_asr "$source_dir"
    expect_port_free 8020
    : >"$tmp/texts.txt"
    for id in "${ids[@]}"; do
        run_option 60 --transcribe-file "$recordings/$id.wav"
        expect_status 0
        expect_logged ' asr server launched pid='
        expect_logged ' transcribe-file ok: '
        text=$(logged_after 'transcribe-file ok: ')
        step "$id: $text"
        echo "$text" >>"$tmp/texts.txt"
        expect_server_stopped
    done
    scores=$("$word_errors" --lines "$tmp/texts.txt" "$references" "${ids[@]}") || fail "cannot score the texts"
    echo "$scores"
    percent=$(tail -n 1 <<<"$scores" | awk '{print $4}')
    step "word errors of --transcribe-file: $percent %"
    awk -v p="$percent" 'BEGIN { exit !(p <= 40) }' || fail "word errors $percent % over 40 %"

    # A file name that is not UTF-8 (Latin-1 "café.wav") names the file byte for byte.
    local latin1=$tmp/$'caf\xe9.wav'
    cp "$recordings/${ids[0]}.wav" "$latin1"
    run_option 60 --transcribe-file "$latin1"
    expect_status 0
    expect_logged ' transcribe-file ok: .'
    expect_server_stopped

    # Nothing but a readable regular file is read: the upload never starts, and a FIFO that no one writes
    # or an endless device does not keep the process from ending.
    local unreadable=()
    mkfifo "$tmp/speech.fifo"
    mkdir "$tmp/folder.wav"
    # A file without read permission is unreadable only to a user other than root.
    if [ "$(id -u)" -ne 0 ]; then
        cp "$recordings/${ids[0]}.wav" "$tmp/unreadable.wav"
        chmod 000 "$tmp/unreadable.wav"
        unreadable=("$tmp/unreadable.wav")
    fi
    for path in "$tmp/missing.wav" "${unreadable[@]}" "$tmp/speech.fifo" "$tmp/folder.wav" /dev/zero; do
        run_option 60 --transcribe-file "$path"
        expect_failure 'transcribe-file failed: the local server answered -1'
        expect_server_stopped
    done
}

write_icon() {
    session_start_x
    mkdir -p "$tmp/work"
    orvane_cwd=$tmp/work
    # A relative folder, two levels of it new: taken from orvane's current folder.
    run_option 10 --write-icon icons/set
    expect_status 0
    expect_logged ' iconset written to .*icons/set$'
    local folder=$tmp/work/icons/set entry
    for entry in icon_16x16:16 icon_16x16@2x:32 icon_32x32:32 icon_32x32@2x:64 icon_128x128:128 \
        icon_128x128@2x:256 icon_256x256:256 icon_256x256@2x:512 icon_512x512:512 icon_512x512@2x:1024; do
        expect_png "$folder/${entry%%:*}.png" "${entry##*:}x${entry##*:}"
    done
    expect_png "$folder/menubar-1x.png" 31x16
    expect_png "$folder/menubar-2x.png" 61x32
    expect_png "$folder/menubar-4x.png" 122x64
    [ "$(find "$folder" -mindepth 1 | wc -l)" -eq 13 ] || fail "the folder holds other than 13 files: $(ls "$folder")"

    # A folder that cannot be made: its parent is a regular file.
    echo plain >"$tmp/work/plain"
    run_option 10 --write-icon plain/icons
    expect_failure 'iconset failed: '
    [ "$(cat "$tmp/work/plain")" = plain ] || fail "the regular file in the way was changed"
}

hud_selftest() {
    session_start_x
    session_next_run
    session_run_orvane "$orvane_binary" --hud-selftest
    local ready_at n took
    ready_at=$(now_ms)
    session_wait_orvane 10
    took=$(($(now_ms) - ready_at))
    expect_quit_line
    expect_status 0
    for ((n = 0; n < 5; n++)); do
        expect_logged " selftest cycle=$n shown=true hiddenAfterHide=true\$"
    done
    [ "$(count_logged ' selftest cycle=')" -eq 5 ] || fail "orvane.log has other than five cycle lines"
    step "exit ${took} ms after \"ready\" was seen"
    # The exact delay is measured by the benchmark; here only that the process ends by itself soon.
    [ "$took" -lt 3000 ] || fail "orvane exited ${took} ms after \"ready\""
}

# The preview pill: shown at once, a picture of it with its meter moving, and the end by itself 8 s after
# "ready".
hud_preview() {
    session_start_x
    session_next_run
    session_run_orvane "$orvane_binary" --hud-preview
    local ready_at took
    ready_at=$(now_ms)
    wait_for 5 "the preview pill" logged ' hud shown at '
    # Within the frames of the meter (0.56 s to 2.8 s after start-up reached the option).
    sleep 1.5
    mkdir -p "$screenshot_folder"
    QT_QPA_PLATFORM=xcb timeout 20 "$screenshot_binary" "$screenshot_folder/$group.png" ||
        fail "no picture of the screen"
    expect_png "$screenshot_folder/$group.png" 1280x800
    step "picture: $screenshot_folder/$group.png"
    running "$orvane_pid" || fail "orvane ended before the preview's 8 s"
    session_wait_orvane 15
    took=$(($(now_ms) - ready_at))
    expect_quit_line
    expect_status 0
    [ "$(count_logged ' hud shown at ')" -eq 1 ] || fail "the preview pill was shown other than once"
    step "exit ${took} ms after \"ready\" was seen"
    [ "$took" -ge 7500 ] && [ "$took" -lt 12000 ] || fail "orvane exited ${took} ms after \"ready\", not about 8 s"
}

rewrite_test() {
    local text="so um this is the text to clean up" rewritten="So this is the text to clean up."
    session_start_x
    expect_port_free 8021

    step "an accepted rewrite"
    start_peer rewrite 8021 "$rewritten"
    run_option 30 --rewrite-test "$text"
    stop_peer
    expect_status 0
    expect_logged " rewrite-test ok: $rewritten\$"
    grep -qF -e "POST /v1/chat/completions " "$tmp/peer.out" || fail "the rewrite server received no chat"
    grep -qF -e "$text" "$tmp/peer.out" || fail "the chat does not carry the text"

    step "a rejected rewrite"
    local long="" i
    for ((i = 0; i < 10; i++)); do long+="$rewritten "; done
    start_peer rewrite 8021 "$long"
    run_option 30 --rewrite-test "$text"
    stop_peer
    expect_failure 'rewrite-test failed: '
    grep -qF -e "POST /v1/chat/completions " "$tmp/peer.out" || fail "the rewrite server received no chat"
    if logged ' rewrite-test ok: '; then fail "a rejected rewrite was logged as ok"; fi

    step "no rewrite server"
    run_option 30 --rewrite-test "$text"
    expect_failure 'rewrite-test failed: '
}

outbox_reports() { find "$outbox" -maxdepth 1 -name '*.json' -type f 2>/dev/null; }

feedback_test() {
    local id report
    session_start_x

    step "a report accepted"
    start_peer http 200
    write_defaults "{\"feedbackEndpoint\": \"$peer_url/feedback\"}"
    run_option 40 --feedback-test
    stop_peer
    expect_status 0
    expect_logged ' feedback-test ok id=.'
    id=$(logged_after 'feedback-test ok id=')
    [ "$(grep -c '^POST /feedback ' "$tmp/peer.out")" -eq 1 ] || fail "the server did not receive one report"
    grep -qF -e "$id" "$tmp/peer.out" || fail "the report received does not carry the id $id"
    grep -qF -e 'client path smoke test from --feedback-test' "$tmp/peer.out" ||
        fail "the report received does not carry the test message"
    [ -z "$(outbox_reports)" ] || fail "the outbox is not empty: $(outbox_reports)"

    step "a report refused"
    start_peer http 500
    write_defaults "{\"feedbackEndpoint\": \"$peer_url/feedback\"}"
    run_option 40 --feedback-test
    stop_peer
    expect_failure 'feedback-test failed: '
    # An HTTP answer is final: the fallback host is not tried.
    [ "$(grep -c '^POST /feedback ' "$tmp/peer.out")" -eq 1 ] || fail "the server did not receive one report"
    report=$(outbox_reports)
    [ -n "$report" ] && [ "$(wc -l <<<"$report")" -eq 1 ] || fail "the outbox does not hold one report: $report"
    grep -qF -e 'client path smoke test from --feedback-test' "$report" ||
        fail "the kept report does not carry the test message"
}

# dictate OPTION ENGINE-CHECK: a test dictation of OPTION's seconds with a recording played into the
# microphone once its capture has begun.
dictate() {
    local option=$1 speech=$recordings/sense_and_sensibility_01_austen_64kb-0920.wav text words
    [ -r "$speech" ] || fail "missing recording: $speech (pocketsphinx-testdata)"
    session_start_x
    session_start_pulse
    pulse_started=yes
    if [ "$option" = --server-dictate-test ]; then
        session_setup_asr "$source_dir"
        expect_port_free 8020
    fi
    # The recording lasts six seconds and a second of silence follows; the dictation ends by itself after
    # twelve, which leaves time for a slow start of the playback.
    session_next_run
    session_run_orvane "$orvane_binary" "$option" 12
    if [ "$option" = --server-dictate-test ]; then
        expect_logged ' server dictate test: engine=server-transcription running=false$'
    fi
    wait_for 40 "the test dictation's capture" logged ' capture input='
    step "playing $(basename "$speech")"
    play_speech "$speech"
    dictated() { [ "$(history_lines)" -gt 0 ]; }
    wait_for 60 "the dictation in the history" dictated
    expect_logged ' test utterance ending$'
    [ "$(history_lines)" -eq 1 ] || fail "the history holds other than one dictation: $(cat "$history_dir"/*.jsonl)"
    text=$(sed -n 's/.*"text":"\([^"]*\)".*/\1/p' "$history_dir"/*.jsonl)
    step "dictated: $text"
    # Words both engines find in this recording ("had he married a more amiable woman he might have been made
    # still more respectable than he was").
    words=$(tr '[:upper:]' '[:lower:]' <<<"$text" | tr -c '[:alnum:]\n' ' ')
    for word in married respectable; do
        grep -qw -e "$word" <<<"$words" || fail "\"$word\" is not in the dictated text: $text"
    done
    if [ "$option" = --server-dictate-test ]; then
        expect_logged ' asr server launched pid='
        # The recording went to the server, not to the on-device engine.
        grep -Eq ' POST /(v1/audio/transcriptions|inference) 200 ' "$orvane_logs/asr-server.log" ||
            fail "the transcription server did not transcribe the dictation"
        stored dictationEngine '"server-transcription"' || fail "dictationEngine is not server-transcription"
    fi
    session_quit_orvane
    expect_quit_line
    expect_status 0
    if [ "$option" = --server-dictate-test ]; then
        stored dictationEngine '"server-transcription"' ||
            fail "dictationEngine is not server-transcription after the quit: $(cat "$defaults_file")"
        expect_server_stopped
    fi
}

# window OPTIONS... : the window the options open, a picture of the screen, and the quit.
window() {
    local title=$1 id picture=$group.png
    shift
    # A second window of the group keeps its own picture, on the same X server.
    if [ -n "${window_x:-}" ]; then
        picture=$group-2.png
    else
        session_start_x
        window_x=yes
    fi
    session_next_run
    session_run_orvane "$orvane_binary" "$@"
    window_shown() { [ -n "$(window_named "$orvane_pid" "$title" --onlyvisible)" ]; }
    wait_for 20 "window \"$title\"" window_shown
    id=$(window_named "$orvane_pid" "$title" --onlyvisible)
    step "window \"$title\": $(xdotool getwindowgeometry "$id" 2>/dev/null | tr '\n' ' ')"
    # Time to paint before the picture; what it shows is for a person to look at.
    sleep 1
    mkdir -p "$screenshot_folder"
    QT_QPA_PLATFORM=xcb timeout 20 "$screenshot_binary" "$screenshot_folder/$picture" ||
        fail "no picture of the screen"
    expect_png "$screenshot_folder/$picture" 1280x800
    step "picture: $screenshot_folder/$picture"
    if [ "$group" = settings-more ]; then
        wait_for 10 "\"settingsExpanded\": true in the defaults file" stored settingsExpanded true
    elif [ "$group" = settings ]; then
        if stored settingsExpanded true; then fail "--settings alone stored settingsExpanded"; fi
    fi
    running "$orvane_pid" || fail "orvane ended after opening its window"
    # The form opened with the option's value as its message (the picture shows the text).
    [ "$group" != feedback-voice ] || expect_logged ' feedback window opened (dictated)$'
    session_quit_orvane
    expect_quit_line
    expect_status 0
}

process() {
    session_start_x
    session_setup_asr "$source_dir"
    mkdir -p "$tmp/work"
    orvane_cwd=$tmp/work

    step "standard output a closed pipe"
    expect_port_free 8020
    run_into_closed_pipe 60 --transcribe-file missing.wav
    expect_status 1
    expect_logged ' asr server launched pid='
    expect_logged ' transcribe-file failed: '
    expect_server_stopped
    expect_port_free 8021
    run_into_closed_pipe 30 --rewrite-test x
    expect_status 1
    expect_logged ' rewrite-test failed: '

    step "values byte for byte"
    local folder
    for folder in $'ic\xf4ne' --platform; do
        run_option 10 --write-icon "$folder"
        expect_status 0
        expect_png "$tmp/work/$folder/icon_16x16.png" 16x16
        [ "$(find "$tmp/work/$folder" -mindepth 1 | wc -l)" -eq 13 ] || fail "$folder holds other than 13 files"
    done
    [ "$(find "$tmp/work" -mindepth 1 -maxdepth 1 -type d | wc -l)" -eq 2 ] ||
        fail "other folders than the two named: $(ls "$tmp/work")"
    rm -rf "$tmp/work"/*

    step "a second copy"
    session_next_run
    session_run_orvane "$orvane_binary"
    local first=$orvane_pid started took
    started=$(now_ms)
    run_beside 20 DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb -- --write-icon icons
    took=$(($(now_ms) - started))
    [ "$beside_status" -eq 1 ] || fail "a second copy with an option exited with status $beside_status, not 1"
    expect_said "orvane: another copy is running (pid $first)"
    expect_said "orvane: the self-test options did not run"
    [ "$(wc -l <"$tmp/beside.err")" -eq 2 ] || fail "a second copy said more: $(cat "$tmp/beside.err")"
    [ ! -e "$tmp/work/icons" ] || fail "a second copy wrote the icons"
    [ "$took" -ge 3500 ] || fail "a second copy ended ${took} ms after its start, not 4 s"
    run_beside 20 DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb --
    [ "$beside_status" -eq 0 ] || fail "a second copy without options exited with status $beside_status, not 0"
    [ "$(cat "$tmp/beside.err")" = "orvane: another copy is running (pid $first)" ] ||
        fail "a second copy without options said: $(cat "$tmp/beside.err")"
    running "$first" || fail "the running copy ended"
    session_quit_orvane
    expect_quit_line
    expect_status 0

    step "no X11 display"
    run_beside 20 -- --write-icon icons
    [ "$beside_status" -eq 1 ] || fail "without DISPLAY orvane exited with status $beside_status, not 1"
    [ "$(cat "$tmp/beside.err")" = "orvane: cannot reach an X11 display (DISPLAY is not set)" ] ||
        fail "without DISPLAY orvane said: $(cat "$tmp/beside.err")"
    # A display number no X server has here.
    run_beside 20 DISPLAY=:4999 --
    [ "$beside_status" -eq 1 ] || fail "with an X server that is not there orvane exited with status $beside_status"
    [ "$(wc -l <"$tmp/beside.err")" -eq 1 ] && grep -q '^orvane: cannot reach an X11 display (.*:4999.*)$' "$tmp/beside.err" ||
        fail "with an X server that is not there orvane said: $(cat "$tmp/beside.err")"
    [ ! -e "$tmp/work/icons" ] || fail "the icons were written without a display"
    session_next_run
    run_beside 20 QT_QPA_PLATFORM=offscreen -- --write-icon icons
    [ "$beside_status" -eq 0 ] || fail "offscreen orvane exited with status $beside_status: $(cat "$tmp/beside.err")"
    expect_png "$tmp/work/icons/icon_16x16.png" 16x16
    expect_quit_line
}

case "$group" in
transcribe-file) transcribe_file ;;
write-icon) write_icon ;;
hud-selftest) hud_selftest ;;
hud-preview) hud_preview ;;
rewrite-test) rewrite_test ;;
feedback-test) feedback_test ;;
server-dictate-test) dictate --server-dictate-test ;;
dictate-test) dictate --dictate-test ;;
feedback) window "Send Feedback" --feedback ;;
feedback-voice)
    window "Send Feedback" --feedback-voice "the dictated feedback of the end-to-end test"
    # A value that Qt would take for one of its options.
    window "Send Feedback" --feedback-voice --reverse
    ;;
process) process ;;
settings) window "Orvane Settings" --settings ;;
settings-more) window "Orvane Settings" --settings-more ;;
*)
    echo "unknown group: $group" >&2
    exit 2
    ;;
esac
step "passed"

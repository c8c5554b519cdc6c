#!/usr/bin/env bash
# The end-to-end test of the orvane program: one dictation as a user makes it, and the quit from the tray.
#
#   run-e2e.sh ORVANE TEST-WINDOW
#
# Everything runs in a temp folder: a private X server (Xvfb) with openbox and trayer (the system tray the
# tray icon docks in), a private PulseAudio server whose default source is fed by a null sink that a
# recorded speech is played into, the test window (a line edit that writes its text to a file), and
# orvane itself with its home and XDG folders inside the temp folder. The test makes the test window
# active, taps right Alt (the default trigger, "right Option"), plays the recording, taps again, and
# looks for the recognised words in the line edit, in the history and for the dictation in the log. Then
# it opens the tray menu with a click on the icon, chooses "Quit Orvane" and expects the program to log
# its quit and exit with status 0. Every wait is bounded; a failure prints the ends of the logs.
set -euo pipefail
# Failures are reported on a copy of standard error: the commands wait_for polls have theirs silenced.
exec 4>&2

if [ $# -ne 2 ]; then
    echo "usage: $0 ORVANE TEST-WINDOW" >&2
    exit 2
fi
orvane_binary=$1
window_binary=$2

speech=/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0920.wav
# "had he married a more amiable woman he might have been made still more respectable than he was":
# words PocketSphinx finds in this recording also behind the echo canceller orvane records through.
expected_words=(married amiable respectable)

for tool in Xvfb openbox trayer xdotool pulseaudio pactl paplay pacat timeout; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/install-deps installs it)" >&2; exit 1; }
done
[ -r "$speech" ] || { echo "missing recording: $speech (pocketsphinx-testdata)" >&2; exit 1; }

tmp=$(mktemp -d)
mkdir -p "$tmp/x" "$tmp/tools-home" "$tmp/pulse/run" "$tmp/pulse/state" \
    "$tmp/orvane/home" "$tmp/orvane/data" "$tmp/orvane/config" "$tmp/orvane/cache" "$tmp/orvane/state" \
    "$tmp/orvane/run"
chmod 0700 "$tmp/pulse/run" "$tmp/orvane/run"

orvane_log=$tmp/orvane/data/Orvane/logs/orvane.log
history_dir=$tmp/orvane/data/Orvane/history
pulse_log=$tmp/pulse/pulse.log
pulse_socket=$tmp/pulse/native
window_text=$tmp/window.txt

# The tools of the test (openbox, trayer, xdotool, the PulseAudio clients) see only the temp folder.
export HOME=$tmp/tools-home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$tmp/pulse/run
export PULSE_RUNTIME_PATH=$tmp/pulse/run PULSE_STATE_PATH=$tmp/pulse/state PULSE_COOKIE=$tmp/pulse/cookie
export PULSE_CLIENTCONFIG=$tmp/pulse/client.conf PULSE_SERVER=unix:$pulse_socket
unset DBUS_SESSION_BUS_ADDRESS

xvfb_pid="" openbox_pid="" trayer_pid="" pulse_pid="" window_pid="" orvane_pid=""

# Ends a process this script started: SIGTERM, then SIGKILL when it is still there after 5 s.
stop() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    local i
    for ((i = 0; i < 100; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        # A child that has exited stays a zombie until it is waited for; its state says so.
        [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = Z ] && break
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    stop "$orvane_pid"
    stop "$window_pid"
    stop "$trayer_pid"
    stop "$openbox_pid"
    stop "$pulse_pid"
    stop "$xvfb_pid"
    rm -rf "$tmp"
}
trap cleanup EXIT

show_tail() {
    local title=$1 file=$2
    echo "----- $title ($file)"
    if [ -f "$file" ]; then tail -n 40 "$file"; echo; else echo "(missing)"; fi
}

fail() {
    echo "FAILED: $*" >&4
    {
        show_tail "orvane.log" "$orvane_log"
        show_tail "orvane's standard output" "$tmp/orvane.out"
        show_tail "PulseAudio log" "$pulse_log"
        show_tail "test window text" "$window_text"
        show_tail "test window output" "$tmp/window.out"
        show_tail "trayer output" "$tmp/trayer.out"
        show_tail "openbox output" "$tmp/openbox.out"
    } >&4
    exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_for SECONDS WHAT COMMAND...: runs COMMAND until it succeeds, failing the test after SECONDS.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$(($(now_ms) + seconds * 1000))
    until "$@" >/dev/null 2>&1; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "no $what within ${seconds}s"
        sleep 0.05
    done
}

logged() { [ -f "$orvane_log" ] && grep -q -e "$1" "$orvane_log"; }
count_logged() {
    local count
    count=$(grep -c -e "$1" "$orvane_log" 2>/dev/null) || true
    echo "${count:-0}"
}
running() { kill -0 "$1" 2>/dev/null && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; }
step() { echo "[$(date +%T.%3N)] $*"; }

# window_named PID NAME [--onlyvisible]: the first window of the process with that name. (xdotool's
# search matches any one of several conditions unless told --all, and with --all it finds none here.)
window_named() {
    local pid=$1 name=$2 id
    shift 2
    for id in $(xdotool search "$@" --pid "$pid" 2>/dev/null); do
        if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$name" ]; then
            echo "$id"
            return 0
        fi
    done
    return 0
}

# --- the X server, the window manager and the system tray ------------------------------------------

step "X server"
# Xvfb picks a free display itself and reports it through the pipe once it accepts clients. It never
# resets when its last client leaves, which would drop a connection being set up (the probes below come
# and go before openbox holds one).
mkfifo "$tmp/x/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/x/display" 2>"$tmp/x/xvfb.log" &
xvfb_pid=$!
read -r -t 15 display_number <"$tmp/x/display" || fail "Xvfb did not report a display: $(cat "$tmp/x/xvfb.log")"
export DISPLAY=:$display_number

step "openbox and trayer on $DISPLAY"
openbox >"$tmp/openbox.out" 2>&1 &
openbox_pid=$!
# Openbox sets the desktop count once it has taken over the screen.
wait_for 10 "openbox on the screen" xdotool get_num_desktops
trayer --edge top --align right --widthtype request --height 24 --SetDockType true >"$tmp/trayer.out" 2>&1 &
trayer_pid=$!
wait_for 10 "trayer panel" xdotool search --classname trayer

# --- the sound server -----------------------------------------------------------------------------

step "PulseAudio"
# The speech sink's monitor, remapped into a source of its own, stands for the microphone; the default
# sink is another null sink, so that no sound orvane plays reaches the microphone.
cat >"$tmp/pulse/server.pa" <<EOF
load-module module-null-sink sink_name=orvane_e2e_speakers sink_properties=device.description=Speakers
load-module module-null-sink sink_name=orvane_e2e_speech sink_properties=device.description=Speech
load-module module-remap-source source_name=orvane_e2e_microphone master=orvane_e2e_speech.monitor source_properties=device.description=Microphone
set-default-sink orvane_e2e_speakers
set-default-source orvane_e2e_microphone
load-module module-native-protocol-unix auth-anonymous=1 socket=$pulse_socket
EOF
pulseaudio -n -F "$tmp/pulse/server.pa" --daemonize=no --exit-idle-time=-1 --disable-shm --use-pid-file=no \
    --realtime=no --high-priority=no --no-cpu-limit --log-level=info "--log-target=file:$pulse_log" &
pulse_pid=$!
pulse_ready() {
    running "$pulse_pid" || fail "pulseaudio exited"
    pactl info 2>/dev/null | grep -q '^Default Source: orvane_e2e_microphone$'
}
wait_for 10 "PulseAudio server" pulse_ready

# --- the test window ------------------------------------------------------------------------------

step "test window"
QT_QPA_PLATFORM=xcb "$window_binary" "$window_text" >"$tmp/window.out" 2>&1 &
window_pid=$!
wait_for 15 "test window" test -f "$window_text"
window_id=$(window_named "$window_pid" 'Orvane e2e test window')
[ -n "$window_id" ] || fail "the test window has no X window"

# Activates the test window. A window mapped while openbox was still taking over the screen stays
# unmanaged and can never become active: it is mapped again, so that openbox manages it.
activate_window() {
    running "$window_pid" || fail "the test window exited"
    timeout 3 xdotool windowactivate --sync "$window_id" >/dev/null 2>&1 && return 0
    timeout 3 xdotool windowunmap --sync "$window_id" >/dev/null 2>&1 || true
    timeout 3 xdotool windowmap --sync "$window_id" >/dev/null 2>&1 || true
    return 1
}
wait_for 20 "active test window" activate_window

# --- orvane ---------------------------------------------------------------------------------------

step "orvane"
# A clean environment: only the temp folders, the private servers and no session bus, so that the tray
# icon docks in trayer (the XEmbed tray).
env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
    HOME="$tmp/orvane/home" \
    XDG_DATA_HOME="$tmp/orvane/data" XDG_CONFIG_HOME="$tmp/orvane/config" XDG_CACHE_HOME="$tmp/orvane/cache" \
    XDG_STATE_HOME="$tmp/orvane/state" XDG_RUNTIME_DIR="$tmp/orvane/run" \
    PULSE_SERVER="$PULSE_SERVER" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
    "$orvane_binary" >"$tmp/orvane.out" 2>&1 &
orvane_pid=$!
orvane_ready() {
    running "$orvane_pid" || fail "orvane exited before it was ready"
    logged ' ready$'
}
wait_for 30 "\"ready\" in orvane.log" orvane_ready
logged ' hotkey installed trigger=rightOption$' || fail "orvane installed no hotkey for right Option"

# Its tray icon: the window of orvane's that trayer took in (the only one shown).
tray_icon() { window_named "$orvane_pid" Orvane --onlyvisible; }
tray_shown() { [ -n "$(tray_icon)" ]; }
wait_for 15 "tray icon of orvane" tray_shown
icon_id=$(tray_icon)

# --- one dictation --------------------------------------------------------------------------------

step "dictation"
wait_for 10 "active test window" activate_window
press_trigger() {
    xdotool keydown Alt_R
    xdotool keyup Alt_R
}
press_trigger
wait_for 10 "capture start in orvane.log" logged ' capture input=Microphone '
step "playing $(basename "$speech")"
timeout 60 paplay --device=orvane_e2e_speech "$speech" || fail "paplay could not play the recording"
# A second of silence, as a speaker pauses before pressing the key again: the end of the speech has
# passed the capture by then.
head -c 32000 /dev/zero | timeout 10 pacat --device=orvane_e2e_speech --format=s16le --rate=16000 --channels=1 ||
    fail "pacat could not play the silence"
press_trigger

has_text() { [ -s "$window_text" ]; }
wait_for 30 "text in the test window" has_text
text=$(cat "$window_text")
step "pasted: $text"
words=$(tr '[:upper:]' '[:lower:]' <<<"$text" | tr -c '[:alnum:]\n' ' ')
for word in "${expected_words[@]}"; do
    grep -qw -e "$word" <<<"$words" || fail "\"$word\" is not in the pasted text: $text"
done

# The history: one line of today's file, holding the same text (its characters need no JSON escape).
history_files=("$history_dir"/*.jsonl)
[ -f "${history_files[0]}" ] || fail "no history file in $history_dir"
[ ${#history_files[@]} -eq 1 ] || fail "more than one history file: ${history_files[*]}"
[ "$(wc -l <"${history_files[0]}")" -eq 1 ] || fail "the history holds other than one line: $(cat "${history_files[0]}")"
grep -qF -e "\"text\":\"$text\"" "${history_files[0]}" ||
    fail "the history does not hold the pasted text: $(cat "${history_files[0]}")"

# The log: both presses of the trigger, and the paste into the test window.
[ "$(count_logged ' trigger down keycode=61 ')" -eq 2 ] || fail "orvane.log does not show two trigger presses"
logged ' insert: front=orvane_e2e_test_window ' || fail "orvane.log shows no insertion into the test window"

# --- quit from the tray menu ----------------------------------------------------------------------

step "quit from the tray menu"
# The menu is a window of orvane's that was not shown before the click.
shown_before=$(xdotool search --onlyvisible --pid "$orvane_pid" 2>/dev/null | sort)
menu_open() {
    [ -n "$(comm -13 <(echo "$shown_before") <(xdotool search --onlyvisible --pid "$orvane_pid" 2>/dev/null | sort))" ]
}
xdotool mousemove --window "$icon_id" 8 8 click 1
wait_for 10 "tray menu" menu_open
# "Quit Orvane" is the menu's last item: Up from no selection goes to it.
xdotool key Up
xdotool key Return

exited() { ! running "$orvane_pid"; }
wait_for 10 "exit of orvane" exited
status=0
wait "$orvane_pid" || status=$?
orvane_pid=""
[ "$status" -eq 0 ] || fail "orvane exited with status $status"
[ "$(tail -n 1 "$orvane_log" | cut -d' ' -f2-)" = quit ] || fail "the last line of orvane.log is not \"quit\""
if grep -q -e 'quit signal received' "$orvane_log"; then fail "orvane was quit by a signal, not from its menu"; fi

step "passed"

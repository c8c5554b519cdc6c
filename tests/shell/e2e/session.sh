# A desktop session of its own for the end-to-end tests and the session benchmarks, sourced by them:
#
#   . session.sh
#   session_begin                  # the temp folder $tmp, the tools' environment, the cleanup on exit
#   session_start_x                # Xvfb, openbox and trayer (the system tray); exports DISPLAY
#   session_start_pulse [INPUT]    # a private PulseAudio server; exports PULSE_SERVER
#   session_start_window PROGRAM   # the test window (orvane_e2e_test_window), active; sets window_text
#   session_run_orvane PROGRAM [ARGUMENTS...]   # orvane in a clean environment; sets orvane_pid
#   session_wait_orvane SECONDS    # waits for orvane to end by itself; sets orvane_status
#   session_quit_orvane            # ends orvane with SIGTERM (its quit path); sets orvane_status
#   session_next_run               # moves the logs of the runs so far aside, for another launch
#   session_setup_asr SOURCE-DIR   # the stand-in transcription server's interpreter in orvane's home
#
# orvane runs in the folder $orvane_cwd when the includer sets it (else in the current one). A transcription
# server orvane launched and did not stop (orvane killed half-way) is stopped at the session's end.
#
# The sound server has two null sinks: "orvane_e2e_speakers" and "orvane_e2e_speech", which the recordings
# are played into (play_speech). The speech sink does not rewind: a sink that rewinds to mix a new stream in
# early hands its monitor the silence it had rendered already, and a source filtering that monitor (the
# remapped microphone) loses the first half second of every recording. INPUT chooses the default source
# orvane records from:
#   echo-cancellable  (the default) "orvane_e2e_microphone", the speech sink's monitor remapped into a
#                     source of its own; the default sink is the speakers, so no sound orvane plays reaches
#                     the microphone, and orvane's echo canceller filters the microphone against the speakers;
#   monitor           the speech sink's own monitor, with the speech sink as the default sink: PulseAudio
#                     cannot cancel echo between a sink and its monitor, so orvane records the raw input.
#
# The includer may define fail MESSAGE (default: print and exit 1) and show_logs (called by the default
# fail). Every wait is bounded.

now_ms() { echo $(($(date +%s%N) / 1000000)); }
step() { echo "[$(date +%T.%3N)] $*"; }
running() { kill -0 "$1" 2>/dev/null && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; }

if ! declare -F fail >/dev/null; then
    fail() {
        echo "FAILED: $*" >&4
        if declare -F show_logs >/dev/null; then show_logs >&4; fi
        exit 1
    }
fi

# wait_for SECONDS WHAT COMMAND...: runs COMMAND until it succeeds, failing after SECONDS.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$(($(now_ms) + seconds * 1000))
    until "$@" >/dev/null 2>&1; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "no $what within ${seconds}s"
        sleep 0.05
    done
}

# Ends a process this session started: SIGTERM, then SIGKILL when it is still there after 5 s.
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

show_tail() {
    local title=$1 file=$2
    echo "----- $title ($file)"
    if [ -f "$file" ]; then tail -n 40 "$file"; echo; else echo "(missing)"; fi
}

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

session_cleanup() {
    stop "$orvane_pid"
    local pid
    for pid in $(launched_servers); do
        # Only a process that still runs the stand-in script: the pid may have been reused.
        grep -qF asr-server.py "/proc/$pid/cmdline" 2>/dev/null && stop "$pid"
    done
    for pid in "${session_pids[@]}"; do stop "$pid"; done
    rm -rf "$tmp"
}

# The transcription servers orvane launched in this session, from every run's log.
launched_servers() {
    cat "$tmp"/runs/*/orvane.log "$orvane_log" 2>/dev/null | sed -n 's/.* asr server launched pid=\([0-9]*\)$/\1/p'
}

session_begin() {
    # Failures are reported on a copy of standard error: the commands wait_for polls have theirs silenced.
    exec 4>&2
    local tool
    for tool in Xvfb openbox trayer xdotool pulseaudio pactl paplay pacat timeout; do
        command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/install-deps installs it)" >&2; exit 1; }
    done
    tmp=$(mktemp -d)
    mkdir -p "$tmp/x" "$tmp/tools-home" "$tmp/pulse/run" "$tmp/pulse/state" \
        "$tmp/orvane/home" "$tmp/orvane/data" "$tmp/orvane/config" "$tmp/orvane/cache" "$tmp/orvane/state" \
        "$tmp/orvane/run"
    chmod 0700 "$tmp/pulse/run" "$tmp/orvane/run"
    orvane_log=$tmp/orvane/data/Orvane/logs/orvane.log
    orvane_logs=$tmp/orvane/data/Orvane/logs
    orvane_out=$tmp/orvane.out
    orvane_runs=0
    pulse_log=$tmp/pulse/pulse.log
    pulse_socket=$tmp/pulse/native
    window_text=$tmp/window.txt
    session_pids=()
    orvane_pid=""

    # The tools (openbox, trayer, xdotool, the PulseAudio clients) see only the temp folder.
    export HOME=$tmp/tools-home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
    export XDG_RUNTIME_DIR=$tmp/pulse/run
    export PULSE_RUNTIME_PATH=$tmp/pulse/run PULSE_STATE_PATH=$tmp/pulse/state PULSE_COOKIE=$tmp/pulse/cookie
    export PULSE_CLIENTCONFIG=$tmp/pulse/client.conf PULSE_SERVER=unix:$pulse_socket
    unset DBUS_SESSION_BUS_ADDRESS
    trap session_cleanup EXIT
}

session_start_x() {
    step "X server"
    # Xvfb picks a free display itself and reports it through the pipe once it accepts clients. It never
    # resets when its last client leaves, which would drop a connection being set up (the probes below come
    # and go before openbox holds one).
    mkfifo "$tmp/x/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/x/display" 2>"$tmp/x/xvfb.log" &
    session_pids=("$!" "${session_pids[@]}")
    local display_number
    read -r -t 15 display_number <"$tmp/x/display" || fail "Xvfb did not report a display: $(cat "$tmp/x/xvfb.log")"
    export DISPLAY=:$display_number

    step "openbox and trayer on $DISPLAY"
    openbox >"$tmp/openbox.out" 2>&1 &
    session_pids=("$!" "${session_pids[@]}")
    # Openbox sets the desktop count once it has taken over the screen.
    wait_for 10 "openbox on the screen" xdotool get_num_desktops
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true >"$tmp/trayer.out" 2>&1 &
    session_pids=("$!" "${session_pids[@]}")
    wait_for 10 "trayer panel" xdotool search --classname trayer
}

session_start_pulse() {
    local input=${1:-echo-cancellable} default_sink=orvane_e2e_speakers default_source=orvane_e2e_microphone
    if [ "$input" = monitor ]; then
        default_sink=orvane_e2e_speech
        default_source=orvane_e2e_speech.monitor
    fi
    step "PulseAudio (input: $input)"
    cat >"$tmp/pulse/server.pa" <<EOF
load-module module-null-sink sink_name=orvane_e2e_speakers sink_properties=device.description=Speakers
load-module module-null-sink sink_name=orvane_e2e_speech sink_properties=device.description=Speech norewinds=1
load-module module-remap-source source_name=orvane_e2e_microphone master=orvane_e2e_speech.monitor source_properties=device.description=Microphone
set-default-sink $default_sink
set-default-source $default_source
load-module module-native-protocol-unix auth-anonymous=1 socket=$pulse_socket
EOF
    pulseaudio -n -F "$tmp/pulse/server.pa" --daemonize=no --exit-idle-time=-1 --disable-shm --use-pid-file=no \
        --realtime=no --high-priority=no --no-cpu-limit --log-level=info "--log-target=file:$pulse_log" &
    pulse_pid=$!
    session_pids=("$pulse_pid" "${session_pids[@]}")
    pulse_default_source=$default_source
    wait_for 10 "PulseAudio server" pulse_ready
}

pulse_ready() {
    running "$pulse_pid" || fail "pulseaudio exited"
    pactl info 2>/dev/null | grep -q "^Default Source: $pulse_default_source\$"
}

# play_speech FILE: plays a recording into the speech sink, then a second of silence, as a speaker pauses
# before pressing the key again (the end of the speech has passed the capture by then).
play_speech() {
    timeout 60 paplay --device=orvane_e2e_speech "$1" || fail "paplay could not play $1"
    head -c 32000 /dev/zero | timeout 10 pacat --device=orvane_e2e_speech --format=s16le --rate=16000 --channels=1 ||
        fail "pacat could not play the silence"
}

# session_start_window PROGRAM: the test window, a line edit that writes its text to $window_text, made active.
session_start_window() {
    step "test window"
    QT_QPA_PLATFORM=xcb "$1" "$window_text" >"$tmp/window.out" 2>&1 &
    window_pid=$!
    session_pids=("$window_pid" "${session_pids[@]}")
    wait_for 15 "test window" test -f "$window_text"
    window_id=$(window_named "$window_pid" 'Orvane e2e test window')
    [ -n "$window_id" ] || fail "the test window has no X window"
    wait_for 20 "active test window" activate_window
}

# Activates the test window. A window mapped while openbox was still taking over the screen stays
# unmanaged and can never become active: it is mapped again, so that openbox manages it.
activate_window() {
    running "$window_pid" || fail "the test window exited"
    timeout 3 xdotool windowactivate --sync "$window_id" >/dev/null 2>&1 && return 0
    timeout 3 xdotool windowunmap --sync "$window_id" >/dev/null 2>&1 || true
    timeout 3 xdotool windowmap --sync "$window_id" >/dev/null 2>&1 || true
    return 1
}

# The default trigger, right Alt, tapped.
press_trigger() {
    xdotool keydown Alt_R
    xdotool keyup Alt_R
}

# session_run_orvane PROGRAM [ARGUMENTS...]: orvane in a clean environment (only the temp folders, the private
# servers and no session bus, so that the tray icon docks in trayer, the XEmbed tray); waits for "ready".
session_run_orvane() {
    local program=$1
    shift
    step "orvane $*"
    (
        cd "${orvane_cwd:-.}" &&
            exec env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
                HOME="$tmp/orvane/home" \
                XDG_DATA_HOME="$tmp/orvane/data" XDG_CONFIG_HOME="$tmp/orvane/config" XDG_CACHE_HOME="$tmp/orvane/cache" \
                XDG_STATE_HOME="$tmp/orvane/state" XDG_RUNTIME_DIR="$tmp/orvane/run" \
                PULSE_SERVER="$PULSE_SERVER" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
                "$program" "$@" >"$orvane_out" 2>&1
    ) &
    orvane_pid=$!
    wait_for 30 "\"ready\" in orvane.log" orvane_ready
}

orvane_ready() {
    logged ' ready$' && return 0
    # An option may end the process right after "ready": the log is read once more when it has gone.
    if ! running "$orvane_pid"; then
        logged ' ready$' && return 0
        fail "orvane exited before it was ready"
    fi
    return 1
}

orvane_exited() { ! running "$orvane_pid"; }

session_wait_orvane() {
    wait_for "$1" "exit of orvane" orvane_exited
    orvane_status=0
    wait "$orvane_pid" || orvane_status=$?
    orvane_pid=""
}

session_quit_orvane() {
    running "$orvane_pid" || fail "orvane is not running"
    kill -TERM "$orvane_pid"
    session_wait_orvane 10
}

session_next_run() {
    orvane_runs=$((orvane_runs + 1))
    local kept=$tmp/runs/$orvane_runs
    mkdir -p "$kept"
    if [ -d "$orvane_logs" ]; then mv "$orvane_logs"/* "$kept"/ 2>/dev/null || true; fi
    if [ -f "$orvane_out" ]; then mv "$orvane_out" "$kept/orvane.out"; fi
}

session_setup_asr() {
    step "the stand-in transcription server's interpreter"
    env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$tmp/orvane/home" XDG_DATA_HOME="$tmp/orvane/data" \
        "$1/tools/setup-asr.sh" >"$tmp/setup-asr.out" 2>&1 ||
        fail "tools/setup-asr.sh failed: $(cat "$tmp/setup-asr.out")"
}

logged() { [ -f "$orvane_log" ] && grep -q -e "$1" "$orvane_log"; }
count_logged() {
    local count
    count=$(grep -c -e "$1" "$orvane_log" 2>/dev/null) || true
    echo "${count:-0}"
}
# logged_more_than COUNT PATTERN: the log holds the pattern more than COUNT times.
logged_more_than() { [ "$(count_logged "$2")" -gt "$1" ]; }

# session_dictate MODE RECORDING N: the recording dictated as the launch's dictation N (from 0). In the
# "automatic" mode the hands-free onset starts it; otherwise the trigger is tapped, the capture awaited, the
# recording played and the trigger tapped again.
session_dictate() {
    if [ "$1" = automatic ]; then
        play_speech "$2"
    else
        press_trigger
        wait_for 10 "capture start" logged_more_than "$3" ' capture input='
        play_speech "$2"
        press_trigger
    fi
}

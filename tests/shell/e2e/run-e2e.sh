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
# its quit and exit with status 0. The history folder holds a FIFO and a link to /dev/zero from the start,
# and the autostart entry is a FIFO: none may keep orvane from getting "ready". Every wait is bounded; a
# failure prints the ends of the logs.
set -euo pipefail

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

show_logs() {
    show_tail "orvane.log" "$orvane_log"
    show_tail "orvane's standard output" "$tmp/orvane.out"
    show_tail "PulseAudio log" "$pulse_log"
    show_tail "test window text" "$window_text"
    show_tail "test window output" "$tmp/window.out"
    show_tail "trayer output" "$tmp/trayer.out"
    show_tail "openbox output" "$tmp/openbox.out"
}
. "$(dirname "$0")/session.sh"
session_begin
[ -r "$speech" ] || fail "missing recording: $speech (pocketsphinx-testdata)"
history_dir=$tmp/orvane/data/Orvane/history

session_start_x
session_start_pulse

# --- the test window ------------------------------------------------------------------------------

session_start_window "$window_binary"

# --- orvane ---------------------------------------------------------------------------------------

# Planted in the history folder: a FIFO and a link to /dev/zero, which the readers of the history (the
# tray menu's recent dictations among them, built at start-up) pass over without waiting or reading.
mkdir -p "$history_dir"
mkfifo "$history_dir/zz.jsonl"
ln -s /dev/zero "$history_dir/zero.jsonl"
# And a FIFO as the autostart entry, which the login item reads at start-up: it counts as not registered.
mkdir -p "$tmp/orvane/config/autostart"
mkfifo "$tmp/orvane/config/autostart/orvane.desktop"

session_run_orvane "$orvane_binary"
logged ' hotkey installed trigger=rightOption$' || fail "orvane installed no hotkey for right Option"
[ "$(count_logged 'autostart entry .*/orvane.desktop not read: not a regular file$')" -eq 1 ] ||
    fail "the FIFO at the autostart entry was not logged once as unreadable"

# Its tray icon: the window of orvane's that trayer took in (the only one shown).
tray_icon() { window_named "$orvane_pid" Orvane --onlyvisible; }
tray_shown() { [ -n "$(tray_icon)" ]; }
wait_for 15 "tray icon of orvane" tray_shown
icon_id=$(tray_icon)

# --- one dictation --------------------------------------------------------------------------------

step "dictation"
wait_for 10 "active test window" activate_window
press_trigger
wait_for 10 "capture start in orvane.log" logged ' capture input=Microphone '
step "playing $(basename "$speech")"
play_speech "$speech"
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
history_files=()
for file in "$history_dir"/*.jsonl; do
    if [ -f "$file" ] && [ ! -L "$file" ]; then history_files+=("$file"); fi
done
[ ${#history_files[@]} -gt 0 ] || fail "no history file in $history_dir"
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

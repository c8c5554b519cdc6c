#!/usr/bin/env bash
# Prepares the interpreter of Orvane's local transcription server (resources/asr-server.py): a virtual
# environment of Debian's Python at "Orvane/asr" in the data folder ($XDG_DATA_HOME, else ~/.local/share),
# beside the rest of Orvane's data, that sees the system's site packages, where Debian's PocketSphinx
# binding lives. Orvane looks for the interpreter at "Orvane/asr/bin/python" there, and still uses one an
# earlier version of this script made at ~/.local/share/orvane/asr while the new place has none.
#
# Needs no network: the environment is made without pip. Safe to run again: a sound environment is kept,
# one made from another interpreter or without the system's packages is made anew.
set -euo pipefail

readonly PACKAGES="python3-venv python3-pocketsphinx pocketsphinx-en-us"
readonly SYSTEM_PYTHON=/usr/bin/python3
readonly MODEL_FOLDER=/usr/share/pocketsphinx/model/en-us

if [[ -z "${HOME:-}" ]]; then
    echo "setup-asr: HOME is not set" >&2
    exit 1
fi
# The data folder as Orvane finds it: XDG_DATA_HOME when it is an absolute path.
data_home="${XDG_DATA_HOME:-}"
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
readonly VENV="$data_home/Orvane/asr"
readonly EARLIER_VENV="$HOME/.local/share/orvane/asr"
readonly INTERPRETER="$VENV/bin/python"
SERVER_SCRIPT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/resources/asr-server.py"
readonly SERVER_SCRIPT

missing() {
    echo "setup-asr: $1" >&2
    echo "Install what the server needs, then run this script again:" >&2
    echo "    sudo apt-get install $PACKAGES" >&2
    exit 1
}

[[ -x "$SYSTEM_PYTHON" ]] || missing "$SYSTEM_PYTHON is missing"

# An environment counts as sound when it was made from Debian's Python with the system's site packages and
# its interpreter runs.
sound() {
    local config="$VENV/pyvenv.cfg"
    [[ -f "$config" && -x "$INTERPRETER" ]] || return 1
    grep -Eq '^home[[:space:]]*=[[:space:]]*/usr/bin[[:space:]]*$' "$config" || return 1
    grep -Eq '^include-system-site-packages[[:space:]]*=[[:space:]]*true[[:space:]]*$' "$config" || return 1
    "$INTERPRETER" -c 'import sys' >/dev/null 2>&1
}

if sound; then
    echo "setup-asr: keeping the environment at $VENV"
else
    echo "setup-asr: making the environment at $VENV"
    (umask 077 && mkdir -p "$(dirname "$VENV")")
    "$SYSTEM_PYTHON" -m venv --clear --system-site-packages --without-pip "$VENV" ||
        missing "$SYSTEM_PYTHON could not make a virtual environment"
    sound || missing "the environment at $VENV does not work"
fi

"$INTERPRETER" -c 'import pocketsphinx.pocketsphinx, sphinxbase.sphinxbase' >/dev/null 2>&1 ||
    missing "the interpreter cannot import pocketsphinx"

for file in "$MODEL_FOLDER/en-us/mdef" "$MODEL_FOLDER/en-us.lm.bin" "$MODEL_FOLDER/cmudict-en-us.dict"; do
    [[ -f "$file" ]] || missing "the speech model is missing ($file)"
done

if [[ -d "$EARLIER_VENV" && "$EARLIER_VENV" != "$VENV" ]]; then
    echo "setup-asr: Orvane now uses $VENV; the earlier environment at $EARLIER_VENV is no longer needed"
fi
echo "setup-asr: ready. Orvane starts the server when it needs it; to start it by hand:"
printf '    %q %q --port 8020\n' "$INTERPRETER" "$SERVER_SCRIPT"

#pragma once

#include <string_view>

#include "foundations/Prefs.h"
#include "settings/SettingsCards.h"

namespace orvane {

class SettingsState;

// The dictation card: how a dictation is started, ended, cancelled and pasted again. Its rows, top to
// bottom: "TRIGGER" (the built-in trigger keys and a recorded one), "HOW IT WORKS" (the trigger mode),
// "THE KEY THAT CANCELS" and "PASTE LAST" (the built-in paste-last shortcuts and a recorded key). The
// rows change the window's values; one reaction per value stores it at once and logs one line:
//   trigger          TriggerStore        "trigger changed to <case>"
//   customTrigger    "customTriggerKey"  "custom trigger <key>" / "custom trigger cleared"
//   triggerMode      "triggerMode"       "trigger mode changed to <case>"
//   cancelKey        CancelKeyStore      "cancel key changed to <case>"
//   pasteShortcut    PasteShortcutStore  "paste-last shortcut changed to <case>"
//   customPaste      "customPasteKey"    "custom paste key <key>" / "custom paste key cleared"
// Every one of them announces TriggerStore::changed after storing, so that the key tap, the hands-free
// monitor and the tray's tooltip follow at once: the stores and Prefs::setBinding announce it
// themselves, and the trigger mode, which has no setter, announces it here. Main thread.
namespace DictationCard {

CardContent content(SettingsState& state);
void reactions(SettingsState& state);

// "Press to start / stop", "Hold", "Hands-free".
std::string_view modeTitle(TriggerMode mode);

} // namespace DictationCard

} // namespace orvane

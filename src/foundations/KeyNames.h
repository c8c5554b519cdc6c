#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundations/Trigger.h"

namespace orvane {

// What a person reads for each key, in the names of the Linux desktop: "Right Alt", "Ctrl+Alt+V", "Esc".
// Every text that names a key takes its names from here: the pill's hint and discard question, the tray's
// tooltip and menu, recorded keys (KeyBinding::describe, also in log lines) and the settings chips. Only
// what is shown is the desktop's: stored choices, key codes and modifier bits stay as they are.

// The modifiers held, in the desktop's order and spelling, each followed by "+": control "Ctrl+", option
// "Alt+", shift "Shift+", command "Super+" (so all four read "Ctrl+Alt+Shift+Super+"). Other bits are
// ignored.
std::string modifierNames(std::uint64_t modifiers);
// The modifiers, then the key's name: "Ctrl+Super+V".
std::string chordName(std::uint64_t modifiers, std::string_view key);
// The name of a function or special key by its virtual key code ("F1" to "F20", "Space", "Return", "Tab",
// "Backspace", "Esc"); none for the other keys, which are named by what they type.
std::optional<std::string_view> fixedKeyName(std::int64_t keyCode);

// "Right Alt", "Right Super", "Right Ctrl", "Fn / Globe": the tooltip and the settings chips.
std::string_view displayName(Trigger trigger);
// "Alt", "Super", "Ctrl", "Fn": the key in the pill's hint ("ALT TO STOP").
std::string_view shortName(Trigger trigger);
// Whether the desktop has the key: X11 has no key code for Fn / Globe, which is offered as unavailable.
bool hasKey(Trigger trigger);

// "Ctrl+Super+V", "Ctrl+Alt+V", "Shift+Super+V", "Off": the chord as the tray menu shows it.
std::string chipLabel(PasteShortcut shortcut);

// "Esc", "Ctrl+.", "Ctrl+/": in the discard question and on the settings chips.
std::string displayName(CancelKey key);

} // namespace orvane

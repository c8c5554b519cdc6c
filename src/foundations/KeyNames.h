#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundations/Trigger.h"

namespace orvane {

// What a person reads for each key, in the names of the Linux desktop: "Right Alt", "Ctrl+Alt+V", "Esc".
// Every text that names a key takes its names from the one table in KeyNames.cpp: the pill's hint and
// discard question, the tray's tooltip and menu, recorded keys (KeyBinding::describe, also in log lines)
// and the settings chips. The names of the built-in choices are declared with them (foundations/Trigger.h).
// Only what is shown is the desktop's: stored choices, key codes and modifier bits stay as they are.

// The modifiers held, in the desktop's order and spelling, each followed by "+": control "Ctrl+", option
// "Alt+", shift "Shift+", command "Super+" (so all four read "Ctrl+Alt+Shift+Super+"). Other bits are
// ignored.
std::string modifierNames(std::uint64_t modifiers);
// The modifiers, then the key's name: "Ctrl+Super+V".
std::string chordName(std::uint64_t modifiers, std::string_view key);
// The name of a key that types no character of its own, by its virtual key code: "F1" to "F20", "Space",
// "Return", "Tab", "Backspace", "Esc", "Delete", "Insert", "Home", "End", "Page Up", "Page Down", the
// arrows "Left", "Right", "Up", "Down", the keypad's "Keypad 0" to "Keypad 9", "Keypad .", "Keypad Enter"
// and the like, "Num Lock", "Caps Lock", and the modifiers by side ("Left Shift", "Right Alt"). None for
// the other keys, which are named by the character they type.
std::optional<std::string_view> fixedKeyName(std::int64_t keyCode);

} // namespace orvane

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundations/CaseNames.h"

namespace orvane {

// The built-in trigger keys.
enum class Trigger { rightOption, rightCommand, rightControl, fnGlobe };
template <>
inline constexpr std::array<std::string_view, 4> caseNames<Trigger> = {"rightOption", "rightCommand", "rightControl",
                                                                       "fnGlobe"};

// The virtual key code of the trigger's modifier key (61, 54, 62, 63).
std::int64_t keyCode(Trigger trigger);
// What a person reads for the built-in keys, in the desktop's names (the table in KeyNames.cpp):
// "Right Alt", "Right Super", "Right Ctrl", "Fn / Globe": the tooltip and the settings chips.
std::string_view displayName(Trigger trigger);
// "Alt", "Super", "Ctrl", "Fn": the key in the pill's hint ("ALT TO STOP").
std::string_view shortName(Trigger trigger);
// Whether the desktop has the key: X11 has no key code for Fn / Globe, which is offered as unavailable.
bool hasKey(Trigger trigger);

// The built-in paste-last shortcuts.
enum class PasteShortcut { controlCommandV, controlOptionV, commandShiftV, disabled };
template <>
inline constexpr std::array<std::string_view, 4> caseNames<PasteShortcut> = {"controlCommandV", "controlOptionV",
                                                                             "commandShiftV", "disabled"};
// The modifier flags held with V (key code 9): control and command, control and option, shift and
// command; 0 for disabled.
std::uint64_t pasteModifiers(PasteShortcut shortcut);
// "Ctrl+Super+V", "Ctrl+Alt+V", "Shift+Super+V", "Off": the chord as the tray menu shows it.
std::string chipLabel(PasteShortcut shortcut);

// The keys that ask to discard a dictation.
enum class CancelKey { escape, controlPeriod, controlSlash };
template <>
inline constexpr std::array<std::string_view, 3> caseNames<CancelKey> = {"escape", "controlPeriod", "controlSlash"};
// "Esc", "Ctrl+.", "Ctrl+/": in the discard question and on the settings chips.
std::string displayName(CancelKey key);

// The current choices, kept in the preferences by case name. Reads take the default for a missing or
// unrecognised value; a write that changes the choice is stored at once and announced, synchronously on the
// caller's thread (the same choice again stores and announces nothing).
namespace TriggerStore {
// "Orvane.triggerChanged": a key choice or a look setting changed.
inline constexpr const char* changed = "Orvane.triggerChanged";
Trigger current();
void setCurrent(Trigger trigger);
} // namespace TriggerStore

namespace PasteShortcutStore {
PasteShortcut current();
void setCurrent(PasteShortcut shortcut);
} // namespace PasteShortcutStore

namespace CancelKeyStore {
CancelKey current();
// Posts TriggerStore::changed, then orvaneCancelKeyChanged.
void setCurrent(CancelKey key);
} // namespace CancelKeyStore

// "Orvane.cancelKeyChanged", posted after a cancel-key change.
inline constexpr const char* orvaneCancelKeyChanged = "Orvane.cancelKeyChanged";

} // namespace orvane

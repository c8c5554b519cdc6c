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

// The built-in paste-last shortcuts.
enum class PasteShortcut { controlCommandV, controlOptionV, commandShiftV, disabled };
template <>
inline constexpr std::array<std::string_view, 4> caseNames<PasteShortcut> = {"controlCommandV", "controlOptionV",
                                                                             "commandShiftV", "disabled"};
// The modifier flags held with V (key code 9): control and command, control and option, shift and
// command; 0 for disabled.
std::uint64_t pasteModifiers(PasteShortcut shortcut);

// The keys that ask to discard a dictation.
enum class CancelKey { escape, controlPeriod, controlSlash };
template <>
inline constexpr std::array<std::string_view, 3> caseNames<CancelKey> = {"escape", "controlPeriod", "controlSlash"};

// What a person reads for each of these keys is in foundations/KeyNames.h.

// The current choices, kept in the preferences by case name. Reads take the default for a missing or
// unrecognised value; every write is stored at once and announced, synchronously on the caller's thread.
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

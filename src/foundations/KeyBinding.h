#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Keyboard.h"

namespace orvane {

// Modifier flags of key events, as stored: shift, control, option, command (the key tap's own bits).
namespace ModifierFlag = platform::KeyFlag;

// A recorded key: a virtual key code with the modifiers held (masked to ModifierFlag::mask).
struct KeyBinding {
    std::int64_t keyCode = 0;
    std::uint64_t modifiers = 0;

    KeyBinding() = default;
    KeyBinding(std::int64_t keyCode, std::uint64_t modifiers) : keyCode(keyCode), modifiers(modifiers) {}
    bool operator==(const KeyBinding&) const = default;

    // The one display form of a recorded key: the modifiers held in the desktop's order and spelling, then
    // the key's name, e.g. "Ctrl+Alt+Space" or "Super+A" (foundations/KeyNames.h).
    std::string describe() const;

    // The name of a key: a fixed name for function and special keys, else the upper-cased character it
    // types in the current layout, else "Key " and the code.
    static std::string name(std::int64_t keyCode);

    // JSON {"keyCode": integer, "modifiers": non-negative integer}.
    std::string toJson() const;
    // Needs both members as integers ("modifiers" not negative); other members are ignored.
    static std::optional<KeyBinding> fromJson(std::string_view json);
};

} // namespace orvane

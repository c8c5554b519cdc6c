#pragma once

#include <cstdint>
#include <optional>

namespace orvane::platform {

// The one translation between the system's virtual key codes (the layout-independent key positions it
// stores and compares: 0 is the key labelled A on a US keyboard, 49 Space, 61 right Option) and X11
// keycodes (the Linux evdev code of the key + 8). The mapping is one to one. Keys that one side lacks
// have no entry: Fn/Globe (63) exists on no Linux keyboard, so it never matches a key.
std::optional<unsigned> x11KeycodeForVirtualKey(std::int64_t virtualKey);
std::optional<std::int64_t> virtualKeyForX11Keycode(unsigned keycode);

// The one translation between KeyFlag bits and the X11 modifier state mask: Shift is ShiftMask, Control
// ControlMask, option Mod1Mask (Alt), command Mod4Mask (Super).
// The KeyFlag bits of a state; Lock, Mod2 (Num Lock), Mod3, Mod5 and the pointer buttons are dropped.
std::uint64_t keyFlagsForX11State(unsigned state);
// The state of KeyFlag bits; nothing when `flags` holds any other bit.
std::optional<unsigned> x11StateForKeyFlags(std::uint64_t flags);

} // namespace orvane::platform

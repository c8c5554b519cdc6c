#pragma once

#include <cstdint>
#include <string>

namespace orvane::platform {

// The current keyboard layout. Key codes are the system's virtual key codes (layout-independent key
// positions: 0 is the key labelled A on a US keyboard, 49 Space, 53 Escape).
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;
    // The text the key types without modifiers in the current layout; empty when it types nothing, when
    // the code names no key, or when no layout can be read. Consults the layout at every call.
    virtual std::string characters(std::int64_t keyCode) = 0;
};

} // namespace orvane::platform

#pragma once

#include <memory>

#include "platform/KeyboardLayout.h"

namespace orvane::platform {

// The keyboard layout of the X server named by $DISPLAY, through xkbcommon-x11. When no server can be
// reached every key types nothing.
std::shared_ptr<KeyboardLayout> makeX11KeyboardLayout();

} // namespace orvane::platform

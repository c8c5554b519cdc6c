#pragma once

#include <optional>
#include <string>

#include "platform/Workspace.h"

namespace orvane {

// The element that had the keyboard focus in an application when a dictation began, so that the focus can
// be handed back to it before the text is pasted.
struct FocusAnchor {
    int pid = 0;
    std::string element;  // the platform's handle of the focused element

    // The focused element of the application; nothing without an application. The lookup of the focused
    // element comes with text insertion; until then no element is remembered.
    static std::optional<FocusAnchor> capture(const std::optional<platform::RunningApplication>& app);
};

} // namespace orvane

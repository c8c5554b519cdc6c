#pragma once

#include <optional>
#include <string>

#include "platform/Workspace.h"

namespace orvane {

// The element that had the keyboard focus in an application when a dictation began, so that the focus can
// be handed back to it before the text is pasted.
struct FocusAnchor {
    int pid = 0;
    std::string element; // the platform's handle of the focused element

    // The focused element of the application, through the Accessibility service; nothing when no
    // application is given, it has ended, it is this application, or it names no focused element.
    // Main thread.
    static std::optional<FocusAnchor> capture(const std::optional<platform::RunningApplication>& app);
};

} // namespace orvane

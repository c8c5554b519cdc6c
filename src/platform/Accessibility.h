#pragma once

#include <optional>
#include <string>

namespace orvane::platform {

// Reaching the user-interface elements of other applications: whether this process may, which element
// of an application has the keyboard focus, and giving that element the focus back later. Elements are
// named by opaque strings that stay valid while the element exists (on X11 a window: the desktop names
// no finer element). Calls are made on the main thread; none of them waits for another application.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process may watch the keyboard, type keys and move the focus. Asks the desktop each time.
    virtual bool isTrusted() = 0;
    // Asks the desktop to trust this process where the desktop has such a question, and returns whether it
    // is trusted now. The answer to a question that is asked comes later, through isTrusted().
    virtual bool promptForTrust() = 0;

    // The element of application `pid` that has the keyboard focus; nullopt when that application has no
    // focused element that can be named (on X11: when the active window is not one of its windows).
    virtual std::optional<std::string> focusedElement(int pid) = 0;
    // Raises the window of the element and gives the element the keyboard focus. True when the desktop
    // took the request: the element still exists and belongs to `pid`. The focus moves a moment later.
    virtual bool focus(int pid, const std::string& element) = 0;
};

} // namespace orvane::platform

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {

// One running application. On Linux every process of this user is one application, identified by the
// file name of its executable.
struct RunningApplication {
    int pid = 0;
    std::string identifier; // the executable's file name; empty when it cannot be read
    std::string name;       // the display name (the executable's file name on Linux)
};

class Workspace {
public:
    virtual ~Workspace() = default;
    // A snapshot of the running applications of this user at the moment of the call.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    // The application whose window is active, if any.
    virtual std::optional<RunningApplication> frontApplication() = 0;
    // Raises the application's window; false when it cannot.
    virtual bool activate(int pid) = 0;
    // The class name of the active window (on X11 the class part of its WM_CLASS); empty when no window is
    // active or the desktop names no class. Used to pick the desktop's paste chord for that window.
    virtual std::string frontWindowClass() { return {}; }
    // Keeps a window of this application on every virtual desktop (on X11 the window's id; EWMH
    // _NET_WM_DESKTOP 0xFFFFFFFF and the sticky state). Before each mapping of the window it sets what the
    // window manager reads when it takes the window; on a mapped window it asks the window manager, which
    // also mends a mapping that followed a withdrawal so closely that the window manager dropped the
    // settings after they were made. False when it cannot (no such window, no desktop). Main thread.
    virtual bool showOnAllDesktops(std::uint64_t window)
    {
        (void)window;
        return false;
    }
    // Whether a compositing manager runs on the desktop, so that a window may be translucent. Asks the
    // desktop each time; false when there is none or no desktop can be reached. Main thread.
    virtual bool compositingManagerRuns() { return false; }
    // Opens a file or URL with the desktop's handler; false when the handler could not be started.
    virtual bool open(const std::string& fileOrUrl) = 0;
    // This application.
    virtual int processIdentifier() const = 0;
    virtual std::string bundleIdentifier() const = 0;
    virtual std::string shortVersion() const = 0;
};

} // namespace orvane::platform

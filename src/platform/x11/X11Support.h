#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Xlib's display type, declared here so that no X11 header leaks out of the backend's .cpp files.
struct _XDisplay;

namespace orvane::platform::x11 {

using XDisplay = _XDisplay;
using XWindow = unsigned long; // an X11 window id (XID)

// Catches the X errors of the requests one thread makes on its own display while the trap lives, so a
// request that fails (a grab another client holds, a window that has gone) comes back as a value
// instead of reaching the process-wide error handler (Xlib's default one ends the process). Xlib has one
// error handler per process, so traps of all threads take turns: keep them short. A thread may nest
// traps of one display (the inner one sees the errors). Errors of other displays that arrive meanwhile
// go on to the handler that was installed before.
class ErrorTrap {
public:
    explicit ErrorTrap(XDisplay* display);
    ~ErrorTrap(); // waits for the server to handle the requests made so far
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has handled every request made so far; true when none of the requests made
    // since the trap was set (or since the last call) failed.
    bool sync();
    // After sync(): whether a request whose serial lies in [from, to) failed. Serials come from
    // requestSerial() taken before each request.
    bool failedBetween(unsigned long from, unsigned long to) const;

    // Called by the process-wide handler while this trap is set, for an error of its display.
    void recordFailure(unsigned long serial) { m_failedSerials.push_back(serial); }

private:
    std::unique_lock<std::recursive_mutex> m_turn;
    XDisplay* m_display;
    ErrorTrap* m_outer = nullptr;
    XDisplay* m_outerDisplay = nullptr;
    std::vector<unsigned long> m_failedSerials;
    std::size_t m_checked = 0;
};

// The serial number the next request on the display will carry.
unsigned long requestSerial(XDisplay* display);

// Whether the server offers XInput 2.0 or later and XTest: what watching the session's keys and typing
// synthetic ones need.
bool hasInputExtensions(XDisplay* display);

// EWMH and ICCCM reads and requests; every one traps its own errors. Windows that have gone read as absent.
std::optional<XWindow> activeWindow(XDisplay* display);
// The client window that has the keyboard focus when no window manager names an active window: the
// focus window or the nearest ancestor that is a direct child of the root.
std::optional<XWindow> inputFocusTopLevel(XDisplay* display);
// _NET_WM_PID of a window of this machine (a window whose WM_CLIENT_MACHINE names another host has no pid).
std::optional<int> windowPid(XDisplay* display, XWindow window);
// The class part of WM_CLASS; empty when the window has none.
std::string windowClass(XDisplay* display, XWindow window);
// The top-level windows, bottom to top: the window manager's clients (_NET_CLIENT_LIST_STACKING, else
// _NET_CLIENT_LIST), or without a window manager the mapped children of the root.
std::vector<XWindow> clientWindows(XDisplay* display);
// Asks the window manager to activate (raise and focus) the window, as a pager does (source indication
// 2); without a window manager that supports it, raises the window and sets the input focus. True when
// the request was sent and the window exists.
bool activateWindow(XDisplay* display, XWindow window);
// Keeps a window on every desktop: on a window that is not mapped it puts _NET_WM_DESKTOP 0xFFFFFFFF and
// _NET_WM_STATE_STICKY (beside the states the window has), for the window manager to read when it takes
// the window; for a mapped one it asks the window manager for both (EWMH client messages to the root).
// False for a window that has gone.
bool setOnAllDesktops(XDisplay* display, XWindow window);
// Whether a compositing manager runs on the display's default screen: the owner of its _NET_WM_CM_Sn
// selection (ICCCM/EWMH). An atom that was never made means none ever ran, so nothing is created to ask.
bool compositingManagerRuns(XDisplay* display);
// The window the user works in: the active window, or without a window manager that names one the
// top-level window that has the input focus.
std::optional<XWindow> frontWindow(XDisplay* display);

// Window ids as the opaque element names of Accessibility: "0x" and the id in hexadecimal.
std::string windowName(XWindow window);
std::optional<XWindow> parseWindowName(const std::string& name);

} // namespace orvane::platform::x11

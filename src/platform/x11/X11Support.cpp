#include "platform/x11/X11Support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <memory>

namespace orvane::platform::x11 {

namespace {

// The one trap that is set (traps take turns on gTurn; a thread may nest traps of its own display).
std::recursive_mutex gTurn;
std::atomic<ErrorTrap*> gTrap{nullptr};
std::atomic<XDisplay*> gTrapDisplay{nullptr};
XErrorHandler gPrevious = nullptr;

int trapHandler(Display* display, XErrorEvent* error)
{
    if (display == gTrapDisplay.load()) {
        if (ErrorTrap* trap = gTrap.load())
            trap->recordFailure(error->serial);
        return 0;
    }
    return gPrevious ? gPrevious(display, error) : 0;
}

struct XFreeDeleter {
    void operator()(void* data) const
    {
        if (data)
            XFree(data);
    }
};

// A format-32 property of up to `count` items (Xlib hands them out as longs); nullopt when the window or
// the property is missing or has another type. The caller holds a trap.
std::optional<std::vector<unsigned long>> readLongs(Display* display, Window window, const char* name, Atom type,
                                                    long count)
{
    const Atom property = XInternAtom(display, name, False);
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* raw = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, count, False, type, &actualType, &format,
                                          &items, &remaining, &raw);
    std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    if (status != Success || actualType != type || format != 32 || !data)
        return std::nullopt;
    const auto* values = reinterpret_cast<const unsigned long*>(data.get());
    return std::vector<unsigned long>(values, values + items);
}

std::optional<Window> readWindow(Display* display, Window window, const char* name)
{
    auto values = readLongs(display, window, name, XA_WINDOW, 1);
    if (!values || values->empty() || values->front() == None)
        return std::nullopt;
    return values->front();
}

// An EWMH window manager runs: the root names its check window and that window names itself. (The
// root's properties outlive a window manager that ended; its check window does not.)
bool windowManagerRuns(Display* display)
{
    ErrorTrap trap(display);
    const auto check = readWindow(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
    const auto self = check ? readWindow(display, *check, "_NET_SUPPORTING_WM_CHECK") : std::nullopt;
    return trap.sync() && check && self == check;
}

bool windowManagerSupports(Display* display, const char* name)
{
    if (!windowManagerRuns(display))
        return false;
    const Atom wanted = XInternAtom(display, name, False);
    auto supported = readLongs(display, DefaultRootWindow(display), "_NET_SUPPORTED", XA_ATOM, 4096);
    return supported && std::find(supported->begin(), supported->end(), wanted) != supported->end();
}

std::string hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace

ErrorTrap::ErrorTrap(XDisplay* display) : m_turn(gTurn), m_display(display)
{
    // Nested traps of one thread share the installed handler; the innermost one records.
    m_outer = gTrap.load();
    m_outerDisplay = gTrapDisplay.load();
    if (!m_outer)
        gPrevious = XSetErrorHandler(trapHandler);
    gTrapDisplay = display;
    gTrap = this;
}

ErrorTrap::~ErrorTrap()
{
    XSync(m_display, False);
    gTrap = m_outer;
    gTrapDisplay = m_outerDisplay;
    if (!m_outer) {
        XSetErrorHandler(gPrevious);
        gPrevious = nullptr;
    }
}

bool ErrorTrap::sync()
{
    XSync(m_display, False);
    const bool clean = m_failedSerials.size() == m_checked;
    m_checked = m_failedSerials.size();
    return clean;
}

bool ErrorTrap::failedBetween(unsigned long from, unsigned long to) const
{
    return std::any_of(m_failedSerials.begin(), m_failedSerials.end(),
                       [&](unsigned long serial) { return serial >= from && serial < to; });
}

unsigned long requestSerial(XDisplay* display)
{
    return NextRequest(display);
}

bool hasInputExtensions(XDisplay* display)
{
    ErrorTrap trap(display);
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
        return false;
    // Every connection of this backend announces the same version: the server refuses a second,
    // different announcement on one connection.
    int major = 2, minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2)
        return false;
    int testMajor = 0, testMinor = 0;
    if (!XTestQueryExtension(display, &event, &error, &testMajor, &testMinor))
        return false;
    return trap.sync();
}

std::optional<XWindow> activeWindow(XDisplay* display)
{
    if (!windowManagerRuns(display))
        return std::nullopt;
    ErrorTrap trap(display);
    auto window = readWindow(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW");
    return trap.sync() ? window : std::nullopt;
}

std::optional<XWindow> inputFocusTopLevel(XDisplay* display)
{
    ErrorTrap trap(display);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return std::nullopt;
    const Window root = DefaultRootWindow(display);
    Window window = focus;
    // The tree is shallow; the bound only guards against a tree that changes while it is walked.
    for (int depth = 0; depth < 64 && window != root; ++depth) {
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
            return std::nullopt;
        if (children)
            XFree(children);
        if (parent == root)
            return trap.sync() ? std::optional<XWindow>(window) : std::nullopt;
        window = parent;
    }
    return std::nullopt;
}

std::optional<int> windowPid(XDisplay* display, XWindow window)
{
    ErrorTrap trap(display);
    auto pid = readLongs(display, window, "_NET_WM_PID", XA_CARDINAL, 1);
    XTextProperty machine{};
    std::string machineName;
    if (XGetWMClientMachine(display, window, &machine) && machine.value) {
        if (machine.format == 8)
            machineName.assign(reinterpret_cast<const char*>(machine.value), machine.nitems);
        XFree(machine.value);
    }
    if (!trap.sync() || !pid || pid->empty() || pid->front() == 0 || pid->front() > INT_MAX)
        return std::nullopt;
    // A pid is a number on the machine that runs the client; one of another host names nothing here.
    if (!machineName.empty() && machineName != hostName())
        return std::nullopt;
    return static_cast<int>(pid->front());
}

std::string windowClass(XDisplay* display, XWindow window)
{
    ErrorTrap trap(display);
    XClassHint hint{};
    std::string name;
    if (XGetClassHint(display, window, &hint)) {
        if (hint.res_class)
            name = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return trap.sync() ? name : std::string();
}

std::vector<XWindow> clientWindows(XDisplay* display)
{
    ErrorTrap trap(display);
    const Window root = DefaultRootWindow(display);
    constexpr long kMost = 65536;
    std::optional<std::vector<unsigned long>> windows;
    if (windowManagerRuns(display)) {
        windows = readLongs(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW, kMost);
        if (!windows)
            windows = readLongs(display, root, "_NET_CLIENT_LIST", XA_WINDOW, kMost);
    }
    if (!windows) {
        windows.emplace();
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                    !attributes.override_redirect)
                    windows->push_back(children[i]);
            }
        }
        if (children)
            XFree(children);
    }
    // A child that went away while it was read is left out; the list itself still stands.
    trap.sync();
    return *windows;
}

bool activateWindow(XDisplay* display, XWindow window)
{
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || !trap.sync())
        return false;
    const Window root = DefaultRootWindow(display);
    if (windowManagerSupports(display, "_NET_ACTIVE_WINDOW")) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // the request comes from a pager-like tool acting for the user
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = static_cast<long>(readWindow(display, root, "_NET_ACTIVE_WINDOW").value_or(None));
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        // No window manager to ask: raise it ourselves; only a viewable window can take the focus.
        XRaiseWindow(display, window);
        if (attributes.map_state == IsViewable)
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    return trap.sync();
}

bool compositingManagerRuns(XDisplay* display)
{
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom atom = XInternAtom(display, name.c_str(), True);
    return atom != None && XGetSelectionOwner(display, atom) != None;
}

bool setOnAllDesktops(XDisplay* display, XWindow window)
{
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || !trap.sync())
        return false;
    const Atom stateAtom = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom sticky = XInternAtom(display, "_NET_WM_STATE_STICKY", False);
    constexpr unsigned long kEveryDesktop = 0xFFFFFFFF;
    if (attributes.map_state != IsUnmapped) {
        // A mapped window is the window manager's to change: ask it, as a normal application (source 1).
        auto ask = [&](Atom message, long first, long second, long third, long fourth) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = message;
            event.xclient.format = 32;
            event.xclient.data.l[0] = first;
            event.xclient.data.l[1] = second;
            event.xclient.data.l[2] = third;
            event.xclient.data.l[3] = fourth;
            XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                       &event);
        };
        ask(XInternAtom(display, "_NET_WM_DESKTOP", False), static_cast<long>(kEveryDesktop), 1, 0, 0);
        ask(stateAtom, 1 /* add */, static_cast<long>(sticky), 0, 1);
        return trap.sync();
    }
    constexpr long kStates = 64;
    std::vector<unsigned long> states =
        readLongs(display, window, "_NET_WM_STATE", XA_ATOM, kStates).value_or(std::vector<unsigned long>{});
    if (std::find(states.begin(), states.end(), sticky) == states.end())
        states.push_back(sticky);
    XChangeProperty(display, window, stateAtom, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&kEveryDesktop), 1);
    return trap.sync();
}

std::optional<XWindow> frontWindow(XDisplay* display)
{
    if (auto window = activeWindow(display))
        return window;
    return inputFocusTopLevel(display);
}

std::string windowName(XWindow window)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

std::optional<XWindow> parseWindowName(const std::string& name)
{
    // X ids have 29 bits: at most 8 hexadecimal digits.
    if (name.size() < 3 || name.size() > 10 || name.compare(0, 2, "0x") != 0)
        return std::nullopt;
    XWindow window = 0;
    const char* first = name.data() + 2;
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, window, 16);
    if (error != std::errc() || end != last || window == 0)
        return std::nullopt;
    return window;
}

} // namespace orvane::platform::x11

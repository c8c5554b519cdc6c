#include "X11Session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/posix/PosixPlatform.h"
#include "platform/x11/KeyCodes.h"

extern char** environ;

namespace orvane::test::x11 {

namespace {

bool gGrabFailed = false;

int noteGrabFailure(Display*, XErrorEvent*)
{
    gGrabFailed = true;
    return 0;
}

} // namespace

bool waitUntil(const std::function<bool()>& condition, const std::function<void()>& pump, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (pump)
            pump();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void keepPumping(const std::function<void()>& pump, double seconds)
{
    waitUntil([] { return false; }, pump, seconds);
}

bool hasDisplay()
{
    return std::getenv("DISPLAY") != nullptr;
}

std::map<std::string, std::string> environmentWithHome(const std::filesystem::path& home)
{
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string item = *entry;
        const auto equals = item.find('=');
        if (equals != std::string::npos)
            environment[item.substr(0, equals)] = item.substr(equals + 1);
    }
    environment["HOME"] = home.string();
    environment["XDG_CONFIG_HOME"] = (home / ".config").string();
    environment["XDG_CACHE_HOME"] = (home / ".cache").string();
    environment["XDG_DATA_HOME"] = (home / ".local" / "share").string();
    environment["XDG_STATE_HOME"] = (home / ".local" / "state").string();
    return environment;
}

Server::Server() : m_display(XOpenDisplay(nullptr)) {}

Server::~Server()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool Server::hasWindowManager() const
{
    if (!m_display)
        return false;
    const Atom property = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(m_display, DefaultRootWindow(m_display), property, 0, 1, False, XA_WINDOW,
                                          &type, &format, &items, &remaining, &data) == Success &&
                       data && items == 1;
    if (data)
        XFree(data);
    return found;
}

// Openbox names itself on the root before it is ready: the request to map a window made in between is
// lost. A window of the test's own that gets listed shows that it is ready; its request is repeated
// until then.
bool Server::windowGetsManaged()
{
    const Window probe = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 10, 10, 0, 0, 0);
    const Atom clients = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
    int polls = 0;
    const bool managed = waitUntil([&] {
        if (polls++ % 20 == 0) {
            XMapWindow(m_display, probe);
            XSync(m_display, False);
        }
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        bool listed = false;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), clients, 0, 1024, False, XA_WINDOW, &type,
                               &format, &items, &remaining, &data) == Success &&
            data) {
            const auto* windows = reinterpret_cast<const unsigned long*>(data);
            listed = std::find(windows, windows + items, probe) != windows + items;
        }
        if (data)
            XFree(data);
        return listed;
    });
    XDestroyWindow(m_display, probe);
    XSync(m_display, False);
    return managed;
}

bool Server::grabKey(const platform::KeyChord& chord)
{
    const auto keycode = platform::x11KeycodeForVirtualKey(chord.keyCode);
    if (!m_display || !keycode)
        return false;
    const unsigned modifiers = platform::x11StateForKeyFlags(chord.modifiers).value_or(0);
    XSync(m_display, False);
    gGrabFailed = false;
    XErrorHandler previous = XSetErrorHandler(noteGrabFailure);
    XGrabKey(m_display, static_cast<int>(*keycode), modifiers, DefaultRootWindow(m_display), False, GrabModeAsync,
             GrabModeAsync);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    return !gGrabFailed;
}

WindowManager::WindowManager() : m_launcher(platform::makePosixProcessLauncher())
{
    constexpr char kOpenbox[] = "/usr/bin/openbox";
    if (::access(kOpenbox, X_OK) != 0)
        return;
    auto child = m_launcher->spawn({kOpenbox, {}, environmentWithHome(m_home.path()), std::nullopt});
    if (!child.ok())
        return;
    m_child = child.value();
    Server server;
    m_running = waitUntil([&] { return server.hasWindowManager(); }) && server.windowGetsManaged();
}

void WindowManager::stop()
{
    if (m_child) {
        m_child->terminate();
        m_child->wait();
        m_child.reset();
    }
    m_running = false;
}

namespace {
std::unique_ptr<WindowManager> g_suiteWindowManager;
} // namespace

void startSuiteWindowManager()
{
    if (hasDisplay())
        g_suiteWindowManager = std::make_unique<WindowManager>();
}

void stopSuiteWindowManager()
{
    g_suiteWindowManager.reset();
}

bool suiteWindowManagerRuns()
{
    return g_suiteWindowManager && g_suiteWindowManager->running();
}

} // namespace orvane::test::x11

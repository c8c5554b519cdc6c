#include <X11/Xlib.h>
#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string_view>

#include "platform/posix/PosixPlatform.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11Support.h"

namespace orvane::platform {

namespace {

// A connection to the X server named by $DISPLAY, opened at first use; while no server can be reached
// every use tries again.
class Connection {
public:
    ~Connection()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Display* get()
    {
        if (!m_display)
            m_display = XOpenDisplay(nullptr);
        return m_display;
    }

private:
    Display* m_display = nullptr;
};

class X11Accessibility final : public Accessibility {
public:
    bool isTrusted() override
    {
        Display* display = m_connection.get();
        return display && x11::hasInputExtensions(display);
    }

    // X11 asks no one: a process that reaches the server may watch and type.
    bool promptForTrust() override { return isTrusted(); }

    std::optional<std::string> focusedElement(int pid) override
    {
        Display* display = m_connection.get();
        if (!display || pid <= 0)
            return std::nullopt;
        const auto window = x11::frontWindow(display);
        if (!window || x11::windowPid(display, *window) != pid)
            return std::nullopt;
        return x11::windowName(*window);
    }

    bool focus(int pid, const std::string& element) override
    {
        Display* display = m_connection.get();
        const auto window = x11::parseWindowName(element);
        if (!display || !window || pid <= 0 || x11::windowPid(display, *window) != pid)
            return false;
        return x11::activateWindow(display, *window);
    }

private:
    Connection m_connection;
};

class X11Workspace final : public Workspace {
public:
    explicit X11Workspace(std::shared_ptr<Workspace> processes) : m_processes(std::move(processes)) {}

    std::vector<RunningApplication> runningApplications() override { return m_processes->runningApplications(); }

    std::optional<RunningApplication> frontApplication() override
    {
        Display* display = m_connection.get();
        if (!display)
            return std::nullopt;
        const auto window = x11::frontWindow(display);
        if (!window)
            return std::nullopt;
        const auto pid = x11::windowPid(display, *window);
        if (!pid)
            return std::nullopt;
        RunningApplication application;
        application.pid = *pid;
        application.identifier = executableName(*pid);
        application.name = x11::windowClass(display, *window);
        if (application.name.empty())
            application.name = application.identifier;
        return application;
    }

    bool activate(int pid) override
    {
        Display* display = m_connection.get();
        if (!display || pid <= 0)
            return false;
        const auto windows = x11::clientWindows(display);
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (x11::windowPid(display, *it) == pid)
                return x11::activateWindow(display, *it);
        }
        return false;
    }

    std::string frontWindowClass() override
    {
        Display* display = m_connection.get();
        if (!display)
            return {};
        const auto window = x11::frontWindow(display);
        return window ? x11::windowClass(display, *window) : std::string();
    }

    bool showOnAllDesktops(std::uint64_t window) override
    {
        Display* display = m_connection.get();
        return display && window != 0 && window <= 0x1FFFFFFF && x11::setOnAllDesktops(display, window);
    }

    bool compositingManagerRuns() override
    {
        Display* display = m_connection.get();
        return display && x11::compositingManagerRuns(display);
    }

    bool open(const std::string& fileOrUrl) override { return m_processes->open(fileOrUrl); }
    int processIdentifier() const override { return m_processes->processIdentifier(); }
    std::string bundleIdentifier() const override { return m_processes->bundleIdentifier(); }
    std::string shortVersion() const override { return m_processes->shortVersion(); }

private:
    const std::shared_ptr<Workspace> m_processes;
    Connection m_connection;
};

} // namespace

std::shared_ptr<Accessibility> makeX11Accessibility()
{
    return std::make_shared<X11Accessibility>();
}

std::shared_ptr<Workspace> makeX11Workspace(std::shared_ptr<Workspace> processes)
{
    return std::make_shared<X11Workspace>(std::move(processes));
}

} // namespace orvane::platform

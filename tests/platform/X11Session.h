#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "TestPlatform.h"
#include "platform/Keyboard.h"
#include "platform/Process.h"

// Helpers of the tests that run against a real X server (label x11, under xvfb-run): a window manager of
// their own, a connection standing for another client, and waits bounded by a deadline. No X11 header
// here: its macros (KeyPress, None, Bool) clash with Qt's names.

struct _XDisplay;

namespace orvane::test::x11 {

// Polls `condition` until it holds or `seconds` have passed, running `pump` (the event loop's turn)
// between polls. True when the condition came to hold.
bool waitUntil(const std::function<bool()>& condition, const std::function<void()>& pump = {}, double seconds = 5.0);

// Runs `pump` for a while: for checks that something does NOT happen.
void keepPumping(const std::function<void()>& pump, double seconds);

bool hasDisplay();

// This process's environment with the home and XDG folders moved into `home`, for the clients the tests
// start: nothing they write lands in the real home folder.
std::map<std::string, std::string> environmentWithHome(const std::filesystem::path& home);

// A connection of the test's own to the server under test, standing for another application.
class Server {
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    _XDisplay* display() const { return m_display; }
    // Whether an EWMH window manager announces itself on the root window.
    bool hasWindowManager() const;
    // Whether a window mapped now is taken over by the window manager.
    bool windowGetsManaged();
    // Grabs a key chord on the root window as another application would; false when a client holds it.
    bool grabKey(const platform::KeyChord& chord);

private:
    _XDisplay* m_display;
};

// Openbox, started for the test in the background with a home folder of its own and ended with it.
class WindowManager {
public:
    WindowManager();
    ~WindowManager() { stop(); }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Whether openbox runs and manages the screen.
    bool running() const { return m_running; }
    void stop();

private:
    TempFolder m_home;
    std::shared_ptr<platform::ProcessLauncher> m_launcher;
    std::shared_ptr<platform::ChildProcess> m_child;
    bool m_running = false;
};

// One openbox for a whole test suite: started by startSuiteWindowManager() in SetUpTestSuite (nothing
// starts without a display) and ended by stopSuiteWindowManager() in TearDownTestSuite.
void startSuiteWindowManager();
void stopSuiteWindowManager();
// Whether the suite's openbox runs and manages the screen.
bool suiteWindowManagerRuns();

} // namespace orvane::test::x11

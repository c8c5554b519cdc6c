#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11Session.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/x11/X11Platform.h"

// Last: its macros (None, Bool, Status) clash with other names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orvane {
namespace {

using test::x11::waitUntil;

// The front application, activation and focus hand-back against real windows: each window belongs to a
// process of its own (the small client orvane_x11_test_window), as the user's applications do.
class X11DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::x11::hasDisplay())
            GTEST_SKIP() << "no X server: this test runs under xvfb-run";
    }
    void TearDown() override
    {
        for (auto& child : m_children) {
            child->terminate();
            child->wait();
        }
    }

    std::shared_ptr<platform::ChildProcess> startWindow(const std::string& instance, const std::string& className)
    {
        auto child = m_launcher->spawn({ORVANE_X11_TEST_WINDOW, {instance, className}, std::nullopt, std::nullopt});
        EXPECT_TRUE(child.ok()) << (child.ok() ? "" : child.error());
        if (!child.ok())
            return nullptr;
        m_children.push_back(child.value());
        return child.value();
    }

    int frontPid()
    {
        auto front = workspace->frontApplication();
        return front ? front->pid : 0;
    }
    bool becomesFront(int pid)
    {
        return waitUntil([&] { return frontPid() == pid; });
    }

    std::shared_ptr<platform::Workspace> workspace =
        platform::makeX11Workspace(platform::makeProcWorkspace("orvane", "1.0"));
    std::shared_ptr<platform::Accessibility> accessibility = platform::makeX11Accessibility();

private:
    std::shared_ptr<platform::ProcessLauncher> m_launcher = platform::makePosixProcessLauncher();
    std::vector<std::shared_ptr<platform::ChildProcess>> m_children;
};

// With openbox managing the screen.
class X11DesktopWithWindowManagerTest : public X11DesktopTest {
protected:
    static void SetUpTestSuite() { test::x11::startSuiteWindowManager(); }
    static void TearDownTestSuite() { test::x11::stopSuiteWindowManager(); }
    void SetUp() override
    {
        X11DesktopTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(test::x11::suiteWindowManagerRuns())
            << "openbox did not start: the x11 tests need the Debian package openbox";
    }
};
TEST_F(X11DesktopWithWindowManagerTest, FrontApplicationOwnsTheActiveWindow)
{
    auto window = startWindow("orvane-front", "OrvaneFront");
    ASSERT_TRUE(window);
    ASSERT_TRUE(becomesFront(window->pid()));

    const auto front = workspace->frontApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->identifier, "orvane_x11_test_window");
    EXPECT_EQ(front->name, "OrvaneFront");
    EXPECT_EQ(workspace->frontWindowClass(), "OrvaneFront");

    // The rest comes from the /proc workspace underneath.
    const auto running = workspace->runningApplications();
    EXPECT_TRUE(std::any_of(running.begin(), running.end(),
                            [&](const platform::RunningApplication& a) { return a.pid == window->pid(); }));
    EXPECT_EQ(workspace->bundleIdentifier(), "orvane");
    EXPECT_EQ(workspace->shortVersion(), "1.0");
}

TEST_F(X11DesktopWithWindowManagerTest, ActivateBringsAnApplicationToTheFront)
{
    auto first = startWindow("orvane-first", "OrvaneFirst");
    ASSERT_TRUE(first && becomesFront(first->pid()));
    auto second = startWindow("orvane-second", "OrvaneSecond");
    ASSERT_TRUE(second && becomesFront(second->pid()));

    EXPECT_TRUE(workspace->activate(first->pid()));
    EXPECT_TRUE(becomesFront(first->pid()));
    EXPECT_EQ(workspace->frontWindowClass(), "OrvaneFirst");
    EXPECT_TRUE(workspace->activate(second->pid()));
    EXPECT_TRUE(becomesFront(second->pid()));

    for (int pid : {0, -1, 0x7ffffff0})
        EXPECT_FALSE(workspace->activate(pid)) << pid;
}

TEST_F(X11DesktopWithWindowManagerTest, FocusGoesBackToTheRememberedWindow)
{
    EXPECT_TRUE(accessibility->isTrusted());
    EXPECT_TRUE(accessibility->promptForTrust());

    auto first = startWindow("orvane-first", "OrvaneFirst");
    ASSERT_TRUE(first && becomesFront(first->pid()));
    const auto element = accessibility->focusedElement(first->pid());
    ASSERT_TRUE(element);

    auto second = startWindow("orvane-second", "OrvaneSecond");
    ASSERT_TRUE(second && becomesFront(second->pid()));
    EXPECT_FALSE(accessibility->focusedElement(first->pid())) << "the first window is no longer active";
    const auto secondElement = accessibility->focusedElement(second->pid());
    ASSERT_TRUE(secondElement);
    EXPECT_NE(*secondElement, *element);

    // Elements that are not the application's, or name no window, are refused without a request.
    EXPECT_FALSE(accessibility->focus(second->pid(), *element));
    for (const char* bogus : {"", "window", "0x", "0x0", "0xzz", "0x1", "0x123456789", "12345"})
        EXPECT_FALSE(accessibility->focus(first->pid(), bogus)) << bogus;
    EXPECT_EQ(frontPid(), second->pid());

    EXPECT_TRUE(accessibility->focus(first->pid(), *element));
    EXPECT_TRUE(becomesFront(first->pid()));
    EXPECT_EQ(accessibility->focusedElement(first->pid()), element);

    // A window that has gone takes no focus.
    first->terminate();
    first->wait();
    EXPECT_TRUE(becomesFront(second->pid()) || frontPid() == 0);
    EXPECT_FALSE(accessibility->focus(first->pid(), *element));
}

// A mapped window is the window manager's: it is asked to put the window on every desktop.
TEST_F(X11DesktopWithWindowManagerTest, AMappedWindowGoesOnEveryDesktopAtTheWindowManagersHand)
{
    auto window = startWindow("orvane-sticky", "OrvaneSticky");
    ASSERT_TRUE(window && becomesFront(window->pid()));
    const auto element = accessibility->focusedElement(window->pid());
    ASSERT_TRUE(element);
    const unsigned long id = std::stoul(*element, nullptr, 16);

    test::x11::Server server;
    Display* display = server.display();
    auto desktop = [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        unsigned long value = 0;
        if (XGetWindowProperty(display, id, XInternAtom(display, "_NET_WM_DESKTOP", False), 0, 1, False, XA_CARDINAL,
                               &type, &format, &count, &after, &data) == Success &&
            data) {
            if (count == 1)
                value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFF;
            XFree(data);
        }
        return value;
    };
    ASSERT_EQ(desktop(), 0u);
    EXPECT_TRUE(workspace->showOnAllDesktops(id));
    EXPECT_TRUE(waitUntil([&] { return desktop() == 0xFFFFFFFF; }));
}

// No window manager (and the root's EWMH properties left behind by the one that ran before): the front
// window is the one with the input focus, and activation sets the input focus directly.
TEST_F(X11DesktopTest, WithoutAWindowManagerTheInputFocusDecides)
{
    auto first = startWindow("orvane-first", "OrvaneFirst");
    auto second = startWindow("orvane-second", "OrvaneSecond");
    ASSERT_TRUE(first && second);

    ASSERT_TRUE(waitUntil([&] { return workspace->activate(first->pid()); })) << "the window was never mapped";
    ASSERT_TRUE(becomesFront(first->pid()));
    EXPECT_EQ(workspace->frontWindowClass(), "OrvaneFirst");
    const auto element = accessibility->focusedElement(first->pid());
    ASSERT_TRUE(element);

    ASSERT_TRUE(waitUntil([&] { return workspace->activate(second->pid()); }));
    ASSERT_TRUE(becomesFront(second->pid()));
    EXPECT_FALSE(accessibility->focusedElement(first->pid()));

    EXPECT_TRUE(accessibility->focus(first->pid(), *element));
    EXPECT_TRUE(becomesFront(first->pid()));
}

// Before a window is mapped its client puts the desktop and state on it, for the window manager to read.
TEST_F(X11DesktopTest, AWindowAboutToBeMappedAsksForEveryDesktopBesideTheStatesItHas)
{
    test::x11::Server server;
    Display* display = server.display();
    ASSERT_TRUE(display);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 40, 0, 0, 0);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    const Atom sticky = XInternAtom(display, "_NET_WM_STATE_STICKY", False);
    const unsigned long before[] = {above};
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(before), 1);
    XSync(display, False);
    auto read = [&](const char* name, Atom type) {
        std::vector<unsigned long> values;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type, &actual, &format,
                               &count, &after, &data) == Success &&
            data) {
            for (unsigned long i = 0; i < count; ++i)
                values.push_back(reinterpret_cast<unsigned long*>(data)[i] & 0xFFFFFFFF);
            XFree(data);
        }
        return values;
    };

    for (int call = 0; call < 2; ++call) { // a second call adds nothing twice
        EXPECT_TRUE(workspace->showOnAllDesktops(window));
        EXPECT_EQ(read("_NET_WM_DESKTOP", XA_CARDINAL), std::vector<unsigned long>{0xFFFFFFFF});
        EXPECT_EQ(read("_NET_WM_STATE", XA_ATOM), (std::vector<unsigned long>{above, sticky}));
    }

    // Ids that name no window change nothing.
    XDestroyWindow(display, window);
    XSync(display, False);
    for (std::uint64_t bogus : {std::uint64_t{0}, std::uint64_t{window}, std::uint64_t{1} << 40})
        EXPECT_FALSE(workspace->showOnAllDesktops(bogus)) << bogus;
}

// A compositing manager runs while something owns the screen's _NET_WM_CM_S<n> selection.
TEST_F(X11DesktopTest, ACompositingManagerIsTheOwnerOfTheScreensSelection)
{
    EXPECT_FALSE(workspace->compositingManagerRuns()); // before anyone made the selection's atom
    test::x11::Server server;
    Display* display = server.display();
    ASSERT_TRUE(display);
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    XSync(display, False);
    EXPECT_FALSE(workspace->compositingManagerRuns()); // the atom, but no owner
    const Window manager = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, selection, manager, CurrentTime);
    XSync(display, False);
    ASSERT_EQ(XGetSelectionOwner(display, selection), manager);
    EXPECT_TRUE(workspace->compositingManagerRuns());
    XDestroyWindow(display, manager); // the manager's window goes with it
    XSync(display, False);
    EXPECT_FALSE(workspace->compositingManagerRuns());
}

TEST(X11DesktopWithoutServerTest, KnowsNoFrontAndFocusesNothing)
{
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::setenv("DISPLAY", ":9999", 1);
    auto workspace = platform::makeX11Workspace(platform::makeProcWorkspace("orvane", "1.0"));
    auto accessibility = platform::makeX11Accessibility();
    EXPECT_FALSE(workspace->frontApplication());
    EXPECT_EQ(workspace->frontWindowClass(), "");
    EXPECT_FALSE(workspace->activate(::getpid()));
    EXPECT_FALSE(workspace->showOnAllDesktops(0x400001));
    EXPECT_FALSE(workspace->compositingManagerRuns());
    EXPECT_FALSE(workspace->runningApplications().empty());
    EXPECT_FALSE(accessibility->isTrusted());
    EXPECT_FALSE(accessibility->promptForTrust());
    EXPECT_FALSE(accessibility->focusedElement(::getpid()));
    EXPECT_FALSE(accessibility->focus(::getpid(), "0x400001"));
    if (display)
        ::setenv("DISPLAY", saved.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

} // namespace
} // namespace orvane

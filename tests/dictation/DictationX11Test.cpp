// The built-in trigger through the real X11 key tap: the test's own X connection types the keys with XTest,
// as a user's keys come from another device. The rest of the platform is scripted; the main loop is the
// manual one, turned while the test waits for the tap's events.
#include <gtest/gtest.h>

#include <string>

#include "ControllerHarness.h"
#include "X11Session.h"
#include "platform/x11/X11Platform.h"

// Last: its macros (None, Bool, Status) clash with other names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace orvane {
namespace {

using State = DictationController::State;

class DictationX11Test : public ::testing::Test, protected test::ControllerHarness {
protected:
    void SetUp() override
    {
        if (!test::x11::hasDisplay())
            GTEST_SKIP() << "no X server: this test runs under run-with-xvfb";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        tap = platform::makeX11Keyboard(platform.services().mainLoop);
        platform.services().keyboard = tap;
        platform.apply();
        create(DictationController::defaultCollaborators());
        controller->start();
        ASSERT_TRUE(tap->isInstalled());
    }
    void TearDown() override
    {
        controller.reset();
        if (tap)
            tap->uninstall();
        if (display)
            XCloseDisplay(display);
    }

    // Presses or releases the key that types `keysym`, as an XTest device of the server.
    void key(const char* keysym, bool down)
    {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym));
        ASSERT_NE(code, 0) << keysym;
        ASSERT_TRUE(XTestFakeKeyEvent(display, code, down, CurrentTime)) << keysym;
        XSync(display, False);
    }
    bool reaches(State wanted)
    {
        return test::x11::waitUntil([&] { return controller->state() == wanted; }, [&] { run(); });
    }

    Display* display = nullptr;
    std::shared_ptr<platform::Keyboard> tap;
};

TEST_F(DictationX11Test, HoldModeEndsOnTheReleaseOfRightAltWhileLeftAltIsHeld)
{
    platform.services().defaults->setString("triggerMode", "hold");
    key("Alt_L", true);
    key("Alt_R", true);
    EXPECT_TRUE(reaches(State::listening));
    key("Alt_R", false);
    EXPECT_TRUE(reaches(State::transcribing)) << "the release of right Alt read as a press";
    key("Alt_L", false);
    controller->supersede();
    EXPECT_EQ(controller->state(), State::idle);
}

} // namespace
} // namespace orvane

// Recording a key in the settings window on a real X server with the real key tap: the test's own X
// connection types the chord with XTest, as a user's keys come from another device. The chord is the
// built-in paste-last shortcut, which the tap has taken from every application: while the window records,
// the tap stands aside and the chord reaches the window; afterwards the recorded chord is the trigger's.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ControllerHarness.h"
#include "SettingsFixture.h"
#include "X11Session.h"
#include "foundations/KeyRecording.h"
#include "foundations/kit/CyberCard.h"
#include "platform/x11/X11Platform.h"
#include "settings/controls/ChoiceRow.h"
#include "settings/keys/KeyChip.h"

// Last: its macros (None, Bool, Status) clash with other names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace orvane {
namespace {

using State = DictationController::State;
using platform::KeyFlag::command;
using platform::KeyFlag::control;

class KeyRecordingX11Test : public test::SettingsTest {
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
        controller = DictationController::create(std::make_unique<test::RecordingHUD>());
        controller->start();
        ASSERT_TRUE(tap->isInstalled());
    }
    void TearDown() override
    {
        if (controller)
            controller->supersede();
        controller.reset();
        platform.loop().runUntilIdle();
        if (tap)
            tap->uninstall();
        if (display)
            XCloseDisplay(display);
    }

    void pump()
    {
        QCoreApplication::processEvents();
        platform.loop().runUntilIdle();
    }
    // Presses or releases the key that types `keysym`, as an XTest device of the server.
    void key(const char* keysym, bool down)
    {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym));
        ASSERT_NE(code, 0) << keysym;
        ASSERT_TRUE(XTestFakeKeyEvent(display, code, down, CurrentTime)) << keysym;
        XSync(display, False);
    }
    void chord(bool down)
    {
        if (down) {
            key("Control_L", true);
            key("Super_L", true);
            key("v", true);
        } else {
            key("v", false);
            key("Super_L", false);
            key("Control_L", false);
        }
    }

    Display* display = nullptr;
    std::shared_ptr<platform::Keyboard> tap;
    std::shared_ptr<DictationController> controller;
};

TEST_F(KeyRecordingX11Test, AChordTheTapHoldsIsRecordedAndThenStartsADictation)
{
    const KeyBinding pasteChord(9, control | command); // Ctrl+Super+V, the built-in paste-last shortcut
    SettingsView& view = open();
    QWidget* window = view.window();
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(test::x11::waitUntil([&] { return QApplication::activeWindow() == window; }, [&] { pump(); }))
        << "the settings window never got the keyboard focus";
    CyberCard* card = view.card("dictation");
    card->header()->click();
    finishAnimations(view);
    settle();
    auto* row = dynamic_cast<TriggerChoiceRow*>(card->findChild<QWidget*>(QStringLiteral("trigger")));
    ASSERT_NE(row, nullptr);

    test::LogSince log("recording");
    row->customChip()->tap();
    ASSERT_TRUE(row->customChip()->capturing());
    ASSERT_TRUE(KeyRecording::active());

    chord(true);
    const bool recorded =
        test::x11::waitUntil([&] { return Prefs::binding("customTriggerKey").has_value(); }, [&] { pump(); });
    chord(false);
    ASSERT_TRUE(recorded) << "the chord never reached the window";
    EXPECT_EQ(Prefs::binding("customTriggerKey"), pasteChord);
    EXPECT_FALSE(row->customChip()->capturing());
    EXPECT_EQ(row->customChip()->title(), "Ctrl+Super+V");
    // The recorded press started nothing and pasted nothing, also if the tap heard it late.
    test::x11::keepPumping([&] { pump(); }, 0.3);
    EXPECT_EQ(controller->state(), State::idle);
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("paste-last"), std::string::npos) << line;

    // The same chord, typed again, is the trigger's now.
    chord(true);
    EXPECT_TRUE(test::x11::waitUntil([&] { return controller->state() == State::listening; }, [&] { pump(); }))
        << "the recorded chord did not start a dictation";
    chord(false);
}

} // namespace
} // namespace orvane

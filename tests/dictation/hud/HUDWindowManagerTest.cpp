#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "OffscreenApp.h"
#include "X11Session.h"
#include "dictation/hud/HUD.h"
#include "dictation/hud/HUDPlacement.h"

// Last: its macros (None, Bool, KeyPress) clash with Qt's names.
#include <X11/Xlib.h>

void PrintTo(const QPoint& p, std::ostream* out)
{
    *out << "(" << p.x() << ", " << p.y() << ")";
}

namespace orvane {
namespace {

// The pill on a real X server with openbox managing it: the window manager takes the window into a frame
// of its own and configures it when it is mapped and resized. None of that is a move of the pill.
class HUDUnderWindowManager : public test::ViewTest {
protected:
    static void SetUpTestSuite()
    {
        // Without a display the application comes up offscreen, and every test skips.
        qputenv("QT_QPA_PLATFORM", test::x11::hasDisplay() ? "xcb" : "offscreen");
        if (test::x11::hasDisplay())
            s_windowManager = new test::x11::WindowManager;
    }
    static void TearDownTestSuite()
    {
        delete s_windowManager;
        s_windowManager = nullptr;
    }
    void SetUp() override
    {
        if (!test::x11::hasDisplay())
            GTEST_SKIP() << "no X server: this test runs under run-with-xvfb";
        if (!s_windowManager->running())
            GTEST_SKIP() << "openbox is not installed";
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
    }

    std::optional<std::string> stored() { return platform.services().defaults->string("hudOrigin"); }
    static void pump(double seconds)
    {
        test::x11::keepPumping([] { QCoreApplication::processEvents(); }, seconds);
    }

    // The window's top-left corner on the root window, as the X server has it.
    static QPoint onScreen(QWidget& window)
    {
        Display* display = XOpenDisplay(nullptr);
        int x = -1, y = -1;
        ::Window child = 0;
        XTranslateCoordinates(display, static_cast<::Window>(window.winId()), DefaultRootWindow(display), 0, 0, &x, &y,
                              &child);
        XCloseDisplay(display);
        return {x, y};
    }

    static test::x11::WindowManager* s_windowManager;
};

test::x11::WindowManager* HUDUnderWindowManager::s_windowManager = nullptr;

TEST_F(HUDUnderWindowManager, ShowResizeAndShowAgainKeepTheSavedOrigin)
{
    platform.services().defaults->setString("hudOrigin", "400.0,300.0");
    HUD hud;
    QWidget& window = hud.window();
    for (int round = 0; round < 2; ++round) {
        hud.show("Listening", std::nullopt);
        pump(0.5);
        hud.show("Discard?", "esc again to discard"); // a taller pill: a resize of the visible window
        pump(0.5);
        EXPECT_EQ(stored(), "400.0,300.0") << "round " << round;
        EXPECT_EQ(window.pos(), QPoint(400, 300)) << "round " << round;
        EXPECT_EQ(onScreen(window), QPoint(400, 300)) << "round " << round;
        hud.hide();
        pump(0.3);
    }
}

TEST_F(HUDUnderWindowManager, WithoutASavedOriginThePillStaysAtItsDefaultSpot)
{
    HUD hud;
    QWidget& window = hud.window();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    hud.show("Listening", std::nullopt);
    pump(0.5);
    EXPECT_FALSE(stored()) << "the first show saves nothing";
    EXPECT_EQ(window.y() + window.height(), screen.y() + screen.height() - 140);
    EXPECT_EQ(onScreen(window), window.pos());

    const int wide = window.width();
    hud.show("Discard?", "esc again to discard");
    pump(0.5);
    ASSERT_NE(window.width(), wide);
    EXPECT_NEAR(window.x() + window.width() / 2.0, screen.x() + screen.width() / 2.0, 0.5);
    EXPECT_EQ(window.y() + window.height(), screen.y() + screen.height() - 140);
    EXPECT_EQ(onScreen(window), window.pos());
    // Placing the visible pill again moved it: that move is saved, where the pill really is.
    EXPECT_EQ(stored(), HUDPlacement::originText({double(window.x()), double(window.y())}));
}

} // namespace
} // namespace orvane

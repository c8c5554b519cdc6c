#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "OffscreenApp.h"
#include "X11Session.h"
#include "dictation/hud/HUD.h"
#include "dictation/hud/HUDPlacement.h"
#include "foundations/Log.h"
#include "platform/x11/X11Platform.h"

// Last: its macros (None, Bool, KeyPress) clash with Qt's names.
#include <X11/Xatom.h>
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
        test::x11::startSuiteWindowManager();
    }
    static void TearDownTestSuite() { test::x11::stopSuiteWindowManager(); }
    void SetUp() override
    {
        if (!test::x11::hasDisplay())
            GTEST_SKIP() << "no X server: this test runs under run-with-xvfb";
        if (!test::x11::suiteWindowManagerRuns())
            GTEST_SKIP() << "openbox is not installed";
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
        platform.services().workspace = platform::makeX11Workspace(platform.services().workspace);
        platform.apply();
    }

    std::optional<std::string> stored() { return platform.services().defaults->string("hudOrigin"); }
    static void pump(double seconds)
    {
        test::x11::keepPumping([] { QCoreApplication::processEvents(); }, seconds);
    }
    static int bottom(const QWidget& window) { return window.y() + window.height(); }

    // The window's top-left corner on the root window, as the X server has it.
    QPoint onScreen(QWidget& window)
    {
        int x = -1, y = -1;
        ::Window child = 0;
        XTranslateCoordinates(server.display(), static_cast<::Window>(window.winId()),
                              DefaultRootWindow(server.display()), 0, 0, &x, &y, &child);
        return {x, y};
    }

    test::x11::Server server;
};

TEST_F(HUDUnderWindowManager, FromTheSavedOriginThePillGrowsAndShrinksAboutItsBottomEdge)
{
    platform.services().defaults->setString("hudOrigin", "400.0,300.0");
    HUD hud;
    QWidget& window = hud.window();
    for (int round = 0; round < 2; ++round) {
        hud.show("Listening", std::nullopt);
        pump(0.5);
        EXPECT_EQ(window.pos(), QPoint(400, 300)) << "round " << round;
        const int edge = bottom(window);
        // A shorter one-line pill, then the taller two-line question: resizes of the visible window.
        for (const auto& [state, question] : {std::pair<const char*, const char*>{"Transcribing", nullptr},
                                              std::pair<const char*, const char*>{"Discard?", "Return continue"}}) {
            const int height = window.height();
            hud.show(state, question ? std::optional<std::string>(question) : std::nullopt);
            pump(0.5);
            EXPECT_NE(window.height(), height) << state;
            EXPECT_EQ(bottom(window), edge) << state << ", round " << round;
            EXPECT_EQ(window.x(), 400) << state;
            EXPECT_EQ(onScreen(window), window.pos()) << state;
        }
        EXPECT_EQ(stored(), "400.0,300.0") << "round " << round;
        hud.hide();
        pump(0.3);
    }
}

TEST_F(HUDUnderWindowManager, ADictationWithAFreshHomeSavesNoOriginAndTheNextPillComesUpAtTheDefaultSpot)
{
    HUD hud;
    QWidget& window = hud.window();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int spot = screen.y() + screen.height() - 140;
    hud.show("Listening", std::nullopt);
    pump(0.5);
    EXPECT_EQ(bottom(window), spot);
    const QPoint listening = window.pos();

    const int wide = window.width();
    hud.show("Transcribing", std::nullopt); // smaller: the visible window is resized and centred again
    pump(0.5);
    ASSERT_NE(window.width(), wide);
    EXPECT_NEAR(window.x() + window.width() / 2.0, screen.x() + screen.width() / 2.0, 0.5);
    EXPECT_EQ(bottom(window), spot);
    EXPECT_EQ(onScreen(window), window.pos());
    hud.hide();
    pump(0.3);

    EXPECT_FALSE(stored()) << "the program's own moves and resizes are no move of the user's";
    EXPECT_EQ(Log::tail(8000).find("hud moved to"), std::string::npos);
    hud.show("Listening", std::nullopt);
    pump(0.5);
    EXPECT_EQ(window.pos(), listening);
    EXPECT_EQ(onScreen(window), listening);
}

TEST_F(HUDUnderWindowManager, AMoveThisProgramDidNotAskForIsSaved)
{
    HUD hud;
    QWidget& window = hud.window();
    hud.show("Listening", std::nullopt);
    pump(0.5);
    // Another client moves the pill; the window manager carries the request out.
    XMoveWindow(server.display(), static_cast<::Window>(window.winId()), 500, 200);
    XSync(server.display(), False);
    EXPECT_TRUE(test::x11::waitUntil([&] { return window.pos() == QPoint(500, 200); },
                                     [] { QCoreApplication::processEvents(); }));
    EXPECT_EQ(stored(), "500.0,200.0");
    EXPECT_NE(Log::tail(8000).find("hud moved to 500,200"), std::string::npos);
}

TEST_F(HUDUnderWindowManager, ThePillIsOnEveryDesktop)
{
    Display* display = server.display();
    const ::Window root = DefaultRootWindow(display);
    auto cardinal = [&](::Window window, const char* name) -> std::optional<std::uint32_t> {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<std::uint32_t> value;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data) == Success &&
            data) {
            // Xlib hands 32-bit values over as longs.
            if (type == XA_CARDINAL && format == 32 && count == 1)
                value = static_cast<std::uint32_t>(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
        return value;
    };
    auto switchTo = [&](long desktop) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = root;
        event.xclient.message_type = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = desktop;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(display, False);
        return test::x11::waitUntil([&] { return cardinal(root, "_NET_CURRENT_DESKTOP") == desktop; });
    };
    auto viewable = [&](::Window window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    };
    ASSERT_GE(cardinal(root, "_NET_NUMBER_OF_DESKTOPS").value_or(0), 2u);

    HUD hud;
    const auto window = static_cast<::Window>(hud.window().winId());
    // A first showing, and one right after the pill was taken down (as for a continued dictation): the
    // window manager forgets the desktop of a window that is withdrawn.
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            hud.hide();
        hud.show("Listening", std::nullopt);
        pump(0.5);
        EXPECT_EQ(cardinal(window, "_NET_WM_DESKTOP"), 0xFFFFFFFFu) << "round " << round;
        ASSERT_TRUE(switchTo(1));
        pump(0.3);
        EXPECT_TRUE(viewable(window)) << "round " << round;
        ASSERT_TRUE(switchTo(0));
    }
}

} // namespace
} // namespace orvane

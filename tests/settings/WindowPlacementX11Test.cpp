// The settings window and the feedback form on a real X server with openbox and a panel along the
// bottom, at the screen size the test runs with (1366x768 and 1280x800): each window's frame, title bar
// included, lies inside the work area, and the settings column scrolls down to its footer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "SettingsFixture.h"
#include "X11Session.h"
#include "feedback/FeedbackWindowController.h"

// Last: its macros (None, Bool, Status) clash with other names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orvane {
namespace {

constexpr int kPanel = 40; // the height of the panel the test docks along the bottom of the screen

class WindowPlacementX11Test : public test::SettingsTest {
protected:
    static void SetUpTestSuite() { test::x11::startSuiteWindowManager(); }
    static void TearDownTestSuite() { test::x11::stopSuiteWindowManager(); }
    void SetUp() override
    {
        if (!test::x11::hasDisplay())
            GTEST_SKIP() << "no X server: this test runs under run-with-xvfb";
        ASSERT_TRUE(test::x11::suiteWindowManagerRuns())
            << "openbox did not start: the x11 tests need the Debian package openbox";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        dockPanel();
        const QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_TRUE(test::x11::waitUntil(
            [&] { return screen->availableGeometry().height() == screen->geometry().height() - kPanel; },
            [&] { pump(); }))
            << "the work area never left room for the panel";
    }
    void TearDown() override
    {
        if (display)
            XCloseDisplay(display); // the panel goes with the connection
    }

    // A dock window of the test's own connection reserving kPanel points at the bottom, as a desktop
    // panel does.
    void dockPanel()
    {
        const int screen = DefaultScreen(display);
        const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
        const Window panel = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, height - kPanel,
                                                 static_cast<unsigned>(width), kPanel, 0, 0, 0);
        Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&dock), 1);
        long strut[12] = {0, 0, 0, kPanel, 0, 0, 0, 0, 0, 0, 0, width - 1};
        XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
        XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(strut), 4);
        XMapWindow(display, panel);
        XSync(display, False);
    }

    void pump()
    {
        QCoreApplication::processEvents();
        platform.loop().runUntilIdle();
    }

    // Waits until openbox has framed `window` and the frame rests inside the work area.
    static bool framedInside(QWidget* window, const std::function<void()>& pump)
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        return test::x11::waitUntil(
            [&] { return window->frameGeometry() != window->geometry() && area.contains(window->frameGeometry()); },
            pump);
    }

    Display* display = nullptr;
};
TEST_F(WindowPlacementX11Test, TheSettingsWindowsFrameLiesInTheWorkAreaAndTheFooterScrollsIntoView)
{
    SettingsView& view = open();
    QWidget* window = view.window();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(framedInside(window, [&] { pump(); }))
        << "frame " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " work area " << area.width()
        << "x" << area.height();
    settle();
    // As large as wanted where the screen has room, and at least the window's minimum width.
    EXPECT_EQ(window->width(), 840);
    EXPECT_LE(window->height(), 820);
    if (area.height() >= 820 + (window->frameGeometry().height() - window->height())) {
        EXPECT_EQ(window->height(), 820);
    }

    // Unfolded, the column is at its longest; its end, the footer, comes into view at the end of the scroll.
    if (!view.state().showMore())
        view.findChild<QAbstractButton*>(QStringLiteral("moreSettings"))->click();
    settle();
    QPushButton* feedback = nullptr;
    for (auto* button : view.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Send Feedback"))
            feedback = button;
    ASSERT_NE(feedback, nullptr);
    QScrollArea* scroll = view.scrollArea();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    const QRect shown(feedback->mapTo(scroll->viewport(), QPoint(0, 0)), feedback->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown));
    EXPECT_TRUE(area.contains(QRect(feedback->mapToGlobal(QPoint(0, 0)), feedback->size())));
}

TEST_F(WindowPlacementX11Test, TheFeedbackFormsFrameLiesInTheWorkArea)
{
    FeedbackWindowController::show(std::nullopt);
    QWidget* form = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowTitle() == QStringLiteral("Send Feedback"))
            form = window;
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(framedInside(form, [&] { pump(); }));
    if (auto* cancel = form->findChild<QPushButton*>(QStringLiteral("cancel")))
        cancel->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace orvane

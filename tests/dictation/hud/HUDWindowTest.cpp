#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include "OffscreenApp.h"
#include "dictation/hud/HUD.h"
#include "dictation/hud/HUDPlacement.h"
#include "foundations/Prefs.h"

using namespace orvane;

namespace orvane {
void PrintTo(const Point& p, std::ostream* out)
{
    *out << "(" << p.x << ", " << p.y << ")";
}
} // namespace orvane

namespace {

// Two screens side by side, the main one on the left with a 30-point panel at its bottom.
const Rect leftScreen{0, 0, 1920, 1050};
const Rect rightScreen{1920, 0, 1280, 1024};
const HUDPlacement::Screens twoScreens{{leftScreen, rightScreen}, leftScreen};

TEST(HUDPlacement, PlacesAtTheSavedOriginOnItsScreenOrAtTheDefaultSpot)
{
    const Size pill{250, 52};
    const struct {
        const char* what;
        HUDPlacement::Screens screens;
        std::optional<Point> saved;
        std::optional<Point> expected;
    } cases[] = {
        {"no saved origin: centred, 140 above the bottom", twoScreens, std::nullopt, Point{835, 1050 - 140 - 52}},
        {"saved on the second screen", twoScreens, Point{2500, 300}, Point{2500, 300}},
        {"saved past its right edge: 8 inside", twoScreens, Point{3190, 300}, Point{3200 - 250 - 8, 300}},
        {"up to 40 outside a screen counts as on it", twoScreens, Point{3230, -30}, Point{3200 - 250 - 8, 8}},
        {"on a screen disconnected since: the main screen, 8 inside", twoScreens, Point{5000, 2000},
         Point{1920 - 250 - 8, 1050 - 52 - 8}},
        {"no screen at all keeps the window where it is", {}, std::nullopt, std::nullopt},
        {"a saved origin without screens neither", {}, Point{10, 10}, std::nullopt},
        {"no main screen, saved on a screen", {{rightScreen}, std::nullopt}, Point{2000, 20}, Point{2000, 20}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HUDPlacement::place(c.screens, pill, c.saved), c.expected) << c.what;
}

TEST(HUDPlacement, ClampKeepsThePillInsideAndATooLargeOneOverhangsLeftAndBottom)
{
    // Across both screens: the first one met, in the system's order.
    EXPECT_EQ(HUDPlacement::clampToScreen(twoScreens, {1900, 500, 250, 52}), (Point{1920 - 258, 500}));
    EXPECT_EQ(HUDPlacement::clampToScreen(twoScreens, {3230, 500, 250, 52}), (Point{3200 - 258, 500}))
        << "within 40 of the second screen";
    EXPECT_EQ(HUDPlacement::clampToScreen(twoScreens, {9000, 9000, 250, 52}), (Point{1920 - 258, 1050 - 60}))
        << "far off every screen: the main screen";
    EXPECT_EQ(HUDPlacement::clampToScreen({}, {0, 0, 250, 52}), std::nullopt);
    // Wider and taller than the screen: right and top edges stay inside.
    EXPECT_EQ(HUDPlacement::clamped({0, 0}, {400, 300}, {0, 0, 300, 200}), (Point{300 - 400 - 8, 8}));
}

TEST(HUDDrag, EveryMovePutsTheWindowAtItsOriginAtThePressPlusTheTotalDisplacement)
{
    HUDDrag drag;
    std::vector<std::pair<Point, Point>> moves;
    int ends = 0;
    drag.onDrag = [&](Point displacement, Point origin) { moves.emplace_back(displacement, origin); };
    drag.onDragEnd = [&] { ++ends; };

    drag.mouseDragged({5, 5}); // no press under way
    drag.mouseUp();
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(ends, 0);

    drag.mouseDown({100, 100}, Point{500, 300});
    drag.mouseDragged({110, 95});
    drag.mouseDragged({130, 90});
    drag.mouseUp();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].first, (Point{10, -5}));
    EXPECT_EQ(moves[1].first, (Point{30, -10}));
    EXPECT_EQ(moves[1].second, (Point{500, 300}));
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(drag.grabOrigin);
    EXPECT_FALSE(drag.startMouse);

    drag.mouseDown({1, 1}, Point{0, 0}); // a click without movement ends too
    drag.mouseUp();
    EXPECT_EQ(ends, 2);
    drag.mouseDown({1, 1}, std::nullopt); // a view without a window: nothing
    drag.mouseDragged({9, 9});
    drag.mouseUp();
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(moves.size(), 2u);
}

class StoredOrigin : public test::ViewTest {};

TEST_F(StoredOrigin, ShortestDecimalsWithPointZeroReadBackExactly)
{
    const struct {
        Point origin;
        const char* text;
    } cases[] = {
        {{812, 140}, "812.0,140.0"},
        {{812, 96.5}, "812.0,96.5"},
        {{-20, 0.1}, "-20.0,0.1"},
        {{0, 1e-7}, "0.0,0.0000001"},
        {{123456789, 2.0 / 3}, "123456789.0,0.6666666666666666"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HUDPlacement::originText(c.origin), c.text);
        platform.services().defaults->setString("hudOrigin", HUDPlacement::originText(c.origin));
        EXPECT_EQ(Prefs::hudOrigin(), c.origin) << c.text;
    }
}

class HUDWindowTest : public test::ViewTest {
protected:
    std::optional<std::string> stored() { return platform.services().defaults->string("hudOrigin"); }
    static Rect available()
    {
        const QRect r = QGuiApplication::primaryScreen()->availableGeometry();
        return {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
    }
    static void mouse(QWidget& window, QEvent::Type type, QPointF global)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, global - QPointF(window.pos()), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
    static std::string diagnostics()
    {
        Diagnostics::queue().sync([] {});
        std::ifstream in(Log::directory() / "diagnostics.jsonl");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(HUDWindowTest, FirstShowGoesToTheDefaultSpotAndSavesNothing)
{
    HUD hud;
    QWidget& window = hud.window();
    EXPECT_FALSE(window.isVisible());
    hud.show("Listening", std::nullopt);
    EXPECT_TRUE(window.isVisible());
    const Rect screen = available();
    EXPECT_NEAR(window.x() + window.width() / 2.0, screen.midX(), 0.5);
    EXPECT_EQ(window.y() + window.height(), screen.maxY() - 140);
    EXPECT_EQ(window.height(), 52);
    EXPECT_FALSE(stored());
    EXPECT_NE(Log::tail(4000).find("hud shown at " + std::to_string(window.x()) + "," + std::to_string(window.y()) +
                                   " size=" + std::to_string(window.width()) + "x52"),
              std::string::npos);
    const std::string events = diagnostics();
    EXPECT_NE(events.find("\"name\":\"hud.show\""), std::string::npos);
    EXPECT_NE(events.find("\"state\":\"Listening\""), std::string::npos);
    EXPECT_NE(events.find("\"h\":52"), std::string::npos);

    // A second show on the visible pill places it again; that move is the program's own and not saved.
    hud.show("Transcribing", std::nullopt);
    EXPECT_NEAR(window.x() + window.width() / 2.0, screen.midX(), 0.5);
    EXPECT_EQ(window.y() + window.height(), screen.maxY() - 140);
    EXPECT_FALSE(stored());

    hud.hide();
    EXPECT_FALSE(window.isVisible());
    EXPECT_NE(diagnostics().find("\"name\":\"hud.hide\""), std::string::npos);
    EXPECT_EQ(hud.model().state(), "Transcribing"); // the state text stays until the next show
}

TEST_F(HUDWindowTest, DraggedPillIsSavedAndComesBackThere)
{
    HUD hud;
    QWidget& window = hud.window();
    hud.show("Listening", std::nullopt);
    const QPoint start = window.pos();
    const QPointF press = QPointF(start) + QPointF(20, 10);
    mouse(window, QEvent::MouseButtonPress, press);
    mouse(window, QEvent::MouseMove, press + QPointF(-7, -3));
    mouse(window, QEvent::MouseMove, press + QPointF(-30, -100));
    mouse(window, QEvent::MouseButtonRelease, press + QPointF(-30, -100));
    const QPoint dropped = start + QPoint(-30, -100);
    EXPECT_EQ(window.pos(), dropped);
    const std::string text = std::to_string(dropped.x()) + ".0," + std::to_string(dropped.y()) + ".0";
    EXPECT_EQ(stored(), text);
    EXPECT_NE(Log::tail(4000).find("hud moved to " + std::to_string(dropped.x()) + "," + std::to_string(dropped.y())),
              std::string::npos);

    hud.hide();
    HUD another; // a later process reads the same saved spot
    another.show("Transcribing", std::nullopt);
    EXPECT_EQ(another.window().pos(), dropped);
}

TEST_F(HUDWindowTest, ClickWithoutMovingSavesTheCurrentOrigin)
{
    HUD hud;
    hud.show("Transcribing", std::nullopt);
    ASSERT_FALSE(stored());
    const QPointF at = QPointF(hud.window().pos()) + QPointF(5, 5);
    mouse(hud.window(), QEvent::MouseButtonPress, at);
    mouse(hud.window(), QEvent::MouseButtonRelease, at);
    EXPECT_EQ(stored(), HUDPlacement::originText({double(hud.window().x()), double(hud.window().y())}));
}

TEST_F(HUDWindowTest, SavedOriginOffEveryScreenComesUpEightInsideTheMainScreen)
{
    platform.services().defaults->setString("hudOrigin", "99999.0,99999.0");
    HUD hud;
    hud.show("Transcribing", std::nullopt);
    const Rect screen = available();
    EXPECT_EQ(hud.window().x() + hud.window().width(), screen.maxX() - 8);
    EXPECT_EQ(hud.window().y() + hud.window().height(), screen.maxY() - 8);
}

TEST_F(HUDWindowTest, LookChangeWhileHiddenRefitsWithoutShowingOrSaving)
{
    HUD hud;
    hud.show("Listening", std::nullopt);
    const QSize full = hud.window().size();
    hud.hide();
    Prefs::setHudStyle(HUDPreference::mini);
    EXPECT_FALSE(hud.window().isVisible());
    EXPECT_EQ(hud.model().style(), HUDPreference::mini);
    EXPECT_EQ(hud.window().size(), QSize(91, 34));
    EXPECT_LT(hud.window().width(), full.width());
    EXPECT_FALSE(stored());
    Prefs::setHudMaterial(HUDMaterial::glass);
    EXPECT_EQ(hud.model().material(), HUDMaterial::glass);
    EXPECT_NE(Log::tail(4000).find("pill style refreshed: mini/glass"), std::string::npos);
}

TEST_F(HUDWindowTest, SpectrumFeedsTheMeterAndHideBringsItToRest)
{
    HUD hud;
    hud.show("Discard?", "esc again to discard");
    ASSERT_TRUE(hud.model().question());
    hud.show("Listening", std::nullopt);
    const QSize size = hud.window().size();
    hud.updateSpectrum({});
    EXPECT_EQ(hud.model().lastPush(), 0);
    hud.updateSpectrum(std::vector<float>(28, 0.5f));
    EXPECT_GT(hud.model().bands()[0], 0);
    EXPECT_EQ(hud.window().size(), size);

    hud.show("Discard?", "esc again to discard");
    hud.hide();
    EXPECT_FALSE(hud.model().question());
    hud.show("Listening", std::nullopt);
    EXPECT_FALSE(hud.model().question());
    EXPECT_EQ(hud.model().bands(), std::vector<double>(28, 0.0));
    EXPECT_EQ(hud.model().lastPush(), 0);
}

TEST_F(HUDWindowTest, ContentThatComesWithAChangeOfListeningFadesInOnTheMainLoop)
{
    auto brightPixels = [](QWidget& window) {
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int bright = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                bright += qRed(image.pixel(x, y)) > 190 && qGreen(image.pixel(x, y)) > 190;
        return bright;
    };
    HUD hud;
    hud.show("Transcribing", std::nullopt);
    const int shown = brightPixels(hud.window()); // a pill that comes up shows its text at once
    EXPECT_GT(shown, 20);
    hud.show("Listening", std::nullopt);
    hud.show("Transcribing", std::nullopt);
    EXPECT_LT(brightPixels(hud.window()), shown / 4);
    platform.loop().advanceBy(0.2);
    EXPECT_EQ(brightPixels(hud.window()), shown);
}

} // namespace

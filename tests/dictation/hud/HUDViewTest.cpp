#include <gtest/gtest.h>

#include <cmath>

#include <QPainter>

#include "OffscreenApp.h"
#include "dictation/hud/HUDLook.h"
#include "dictation/hud/HUDModel.h"
#include "dictation/hud/HUDView.h"
#include "dictation/hud/Meter.h"
#include "foundations/Prefs.h"
#include "foundations/Trigger.h"

using namespace orvane;

namespace {

using Kind = HUDLook::Kind;

class HUDViewTest : public test::ViewTest {
protected:
    // The pill of `state` painted at its whole-pixel size on a transparent image.
    QImage render(const std::string& state, std::optional<std::string> question = std::nullopt, double ratio = 1)
    {
        model.setState(state);
        model.setQuestion(std::move(question));
        const QSizeF ideal = view.idealSize();
        QImage image =
            canvas(static_cast<int>(std::ceil(ideal.width())), static_cast<int>(std::ceil(ideal.height())), ratio);
        QPainter painter(&image);
        view.paintPill(painter, QSizeF(image.size()) / ratio);
        return image;
    }

    HUDModel model;
    HUDView view{model};
};

TEST_F(HUDViewTest, LookFollowsTheStateTextInAnyCase)
{
    const struct {
        const char* state;
        Kind kind;
        const char* symbol;
        bool meter;
        bool ringed;
    } cases[] = {
        {"Listening", Kind::listening, "mic.fill", true, true},
        {"LISTENING", Kind::listening, "mic.fill", true, true},
        {"Please speak now", Kind::listening, "mic.fill", true, true},
        {"Transcribing", Kind::transcribing, "ellipsis.bubble.fill", false, false},
        {"Grant Microphone to Orvane", Kind::warning, "exclamationmark.triangle.fill", false, true},
        {"GRANT ACCESSIBILITY TO ORVANE", Kind::warning, "exclamationmark.triangle.fill", false, true},
        {"No on-device model for this language", Kind::warning, "exclamationmark.triangle.fill", false, true},
        // A warning that also listens: orange triangle, yet the meter, since the layout asks `listening`.
        {"Grant access while listening", Kind::warning, "exclamationmark.triangle.fill", true, true},
        {"Discard?", Kind::neutral, "", false, false},
        {"Discarded", Kind::neutral, "", false, false},
        {"Starting the local server…", Kind::neutral, "", false, false},
        {"Microphone unavailable", Kind::neutral, "", false, false},
        {"No dictation yet", Kind::neutral, "", false, false},
        {"Dictation failed — the server answered 500", Kind::neutral, "", false, false},
        {"", Kind::neutral, "", false, false},
    };
    for (const auto& c : cases) {
        model.setState(c.state);
        const HUDView::Layout layout = view.layout();
        EXPECT_EQ(layout.look.kind, c.kind) << c.state;
        EXPECT_EQ(layout.look.symbol, c.symbol) << c.state;
        EXPECT_EQ(layout.look.ringed, c.ringed) << c.state;
        EXPECT_EQ(!layout.meter.isEmpty(), c.meter) << c.state;
        // Without the meter the state text is shown verbatim; with it, the hint instead.
        if (c.meter)
            EXPECT_TRUE(layout.lines.isEmpty()) << c.state;
        else
            EXPECT_EQ(layout.lines, QStringList{QString::fromUtf8(c.state)}) << c.state;
    }
    EXPECT_EQ(HUDLook::of("Listening").tint, HUDLook::red);
    EXPECT_EQ(HUDLook::of("Grant Microphone to Orvane").tint, HUDLook::orange);
    EXPECT_EQ(HUDLook::of("Transcribing").tint, HUDLook::accentBlue);
    EXPECT_EQ(HUDLook::of("Discard?").tint, HUDLook::secondaryLabel);
}

TEST_F(HUDViewTest, HintFollowsTheTriggerModeAndKey)
{
    auto& defaults = *platform.services().defaults;
    const struct {
        const char* mode;
        Trigger trigger;
        std::optional<KeyBinding> binding;
        const char* line;
    } cases[] = {
        {nullptr, Trigger::rightOption, std::nullopt, "ALT TO STOP"},
        {"toggle", Trigger::rightCommand, std::nullopt, "SUPER TO STOP"},
        {"toggle", Trigger::rightControl, std::nullopt, "CTRL TO STOP"},
        {"toggle", Trigger::fnGlobe, std::nullopt, "FN TO STOP"},
        {"toggle", Trigger::rightOption, KeyBinding(49, ModifierFlag::control | ModifierFlag::option),
         "CTRL+ALT+SPACE TO STOP"},
        {"hold", Trigger::rightOption, KeyBinding(49, 0), "RELEASE TO FINISH"},
        {"automatic", Trigger::rightOption, std::nullopt, "PAUSE TO STOP"},
    };
    for (const auto& c : cases) {
        if (c.mode)
            defaults.setString("triggerMode", c.mode);
        else
            defaults.remove("triggerMode");
        TriggerStore::setCurrent(c.trigger);
        Prefs::setBinding(c.binding, "customTriggerKey");
        EXPECT_EQ(HUDText::hintLine(), c.line) << (c.mode ? c.mode : "default");
        model.setState("Listening");
        EXPECT_EQ(view.layout().hintText.toStdString(), c.line);
    }
}

TEST_F(HUDViewTest, FullAndMiniLayouts)
{
    model.setState("Listening");
    HUDView::Layout full = view.layout();
    EXPECT_EQ(full.meter.size(), QSizeF(156, 34));
    EXPECT_FALSE(full.hint.isEmpty());
    EXPECT_GT(full.hint.left(), full.meter.right()); // the hint stands to the meter's right
    EXPECT_DOUBLE_EQ(full.size.height(), 9 + 34 + 9);

    model.setStyle(HUDPreference::mini);
    HUDView::Layout mini = view.layout();
    EXPECT_EQ(mini.meter.size(), QSizeF(54, 20));
    EXPECT_TRUE(mini.hint.isEmpty());
    EXPECT_EQ(mini.size, QSizeF(9 + 13 + 6 + 54 + 9, 7 + 20 + 7));
    EXPECT_EQ(HUDView::cornerRadius(true), 12);
    EXPECT_EQ(HUDView::cornerRadius(false), 16);

    model.setStyle(HUDPreference::full);
    model.setState("Discard?");
    model.setQuestion("esc again to discard");
    HUDView::Layout question = view.layout();
    ASSERT_TRUE(question.question);
    EXPECT_EQ(question.question->toStdString(), "ESC AGAIN TO DISCARD");
    EXPECT_NEAR(question.questionRect.top(), question.text.bottom() + 2, 1e-9);
    EXPECT_EQ(question.questionRect.left(), question.text.left());
    model.setQuestion(std::nullopt);
    EXPECT_FALSE(view.layout().question);
}

TEST_F(HUDViewTest, OutlineTable)
{
    const HUDLook listening = HUDLook::of("Listening"), transcribing = HUDLook::of("Transcribing");
    const struct {
        PillOutline outline;
        const HUDLook& look;
        bool glass;
        Color color;
        double width;
    } cases[] = {
        {PillOutline::tint(), listening, false, {1.0, 0.271, 0.227, 0.9}, 1.5},
        {PillOutline::tint(), transcribing, false, {0.039, 0.518, 1.0, 0.0}, 1.5},
        {PillOutline::none(), listening, false, {0, 0, 0, 0}, 1.25},
        {PillOutline::black(), transcribing, false, {0, 0, 0, 1}, 1.25},
        {PillOutline::black(), transcribing, true, {0, 0, 0, 1}, 1.5},
        {PillOutline::customColor("#3cf"), transcribing, false, {0.2, 0.8, 1.0, 1}, 1.25},
        {PillOutline::customColor("#zz"), listening, true, {0, 0, 0, 1}, 1.5},
    };
    for (const auto& c : cases) {
        const PillStroke stroke = PillStroke::of(c.outline, c.look, c.glass);
        EXPECT_EQ(stroke.color, c.color) << c.outline.stored();
        EXPECT_EQ(stroke.width, c.width) << c.outline.stored();
    }
}

TEST_F(HUDViewTest, OutlineLightsUpAtTheEdgeOnlyWhereItShould)
{
    const auto edge = [](const QImage& image) { return image.pixel(0, image.height() / 2); };

    // Listening with the tint outline: a red ring.
    QRgb ring = edge(render("Listening"));
    EXPECT_GT(qRed(ring), 200);
    EXPECT_LT(qGreen(ring), 90);
    EXPECT_GT(qAlpha(ring), 220);

    // Transcribing: the tint outline is invisible; only the neon surface's faint black shows.
    QRgb plain = edge(render("Transcribing"));
    EXPECT_NEAR(qAlpha(plain), 0.18 * 255, 3);
    EXPECT_LT(qRed(plain), 3);

    Prefs::setPillOutline(PillOutline::none());
    EXPECT_NEAR(qAlpha(edge(render("Listening"))), 0.18 * 255, 3);

    Prefs::setPillOutline(PillOutline::black());
    EXPECT_EQ(edge(render("Transcribing")), qRgba(0, 0, 0, 255));

    Prefs::setPillOutline(PillOutline::customColor("#3cf"));
    const QRgb custom = edge(render("Discarded"));
    EXPECT_NEAR(qRed(custom), 0x33, 3);
    EXPECT_NEAR(qGreen(custom), 0xcc, 3);
    EXPECT_NEAR(qBlue(custom), 0xff, 3);
}

TEST_F(HUDViewTest, GlassHasNoFillButAHighlightFadingDownItsEdge)
{
    Prefs::setPillOutline(PillOutline::none());
    const QImage neon = render("Transcribing");
    model.setMaterial(HUDMaterial::glass);
    const QImage glass = render("Transcribing");
    const QPoint inside(glass.width() - 6, glass.height() / 2); // right of the text, inside the pill
    EXPECT_EQ(qAlpha(glass.pixel(inside)), 0);
    EXPECT_NEAR(qAlpha(neon.pixel(inside)), 0.18 * 255, 3);
    const QRgb top = glass.pixel(glass.width() / 2, 0);
    const QRgb bottom = glass.pixel(glass.width() / 2, glass.height() - 1);
    EXPECT_NEAR(qAlpha(top), 0.55 * 255, 12);
    EXPECT_NEAR(qAlpha(bottom), 0.14 * 255, 12);
    EXPECT_EQ(qRed(top), qBlue(top)); // white
}

class MeterTest : public test::ViewTest {
protected:
    // The meter in a 156 x 34 frame at (30, 30) of a 216 x 94 image, at pixel ratio 2; the largest alpha
    // (0 ... 255) found in rows at least `away` points from the baseline, and on the baseline.
    struct Probe {
        int offBaseline = 0;
        int onBaseline = 0;
    };
    static Probe paint(const std::vector<double>& bands, double phase)
    {
        QImage image = canvas(216, 94, 2);
        {
            QPainter painter(&image);
            Meter{bands, phase}.paint(painter, QRectF(30, 30, 156, 34));
        }
        Probe probe;
        const int baseline = (30 + 17) * 2;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                if (std::abs(y - baseline) >= 2 * 7)
                    probe.offBaseline = std::max(probe.offBaseline, alpha);
                else if (std::abs(y - baseline) <= 1)
                    probe.onBaseline = std::max(probe.onBaseline, alpha);
            }
        return probe;
    }
};

TEST_F(MeterTest, StrandsRiseOffTheBaselineOnlyWhenBandsAreNonZero)
{
    const Probe speaking = paint(std::vector<double>(28, 0.8), 1.3);
    EXPECT_GT(speaking.offBaseline, 200);
    for (double phase : {0.0, 2.0, 100.0}) {
        const Probe silent = paint(std::vector<double>(28, 0.0), phase);
        EXPECT_LT(silent.offBaseline, 12) << phase; // only the faint glow of the baseline
        EXPECT_GT(silent.onBaseline, 30) << phase;
    }
    EXPECT_EQ(paint(std::vector<double>(1, 0.8), 0).onBaseline, 0); // fewer than 2 bands: nothing
}

TEST_F(MeterTest, StrandPointsEveryTwoPointsFlatWhenSilent)
{
    const std::vector<double> silent(28, 0.0), loud(28, 1.0);
    for (int j = 0; j < Meter::strandCount; ++j)
        for (const Point& p : Meter::strandPoints(silent, 5.0, 156, 34, j))
            ASSERT_DOUBLE_EQ(p.y, 17);
    EXPECT_EQ(Meter::strandPoints(loud, 0, 156, 34, 0).size(), 79u);
    EXPECT_EQ(Meter::strandPoints(loud, 0, 155, 34, 0).size(), 78u);
    EXPECT_TRUE(Meter::strandPoints(loud, 0, 2, 34, 0).empty());
    // The envelope holds both ends on the baseline, and the middle strand moves with the phase.
    const auto a = Meter::strandPoints(loud, 0, 156, 34, 5), b = Meter::strandPoints(loud, 1, 156, 34, 5);
    EXPECT_DOUBLE_EQ(a.front().y, 17);
    EXPECT_NEAR(a.back().y, 17, 1e-9);
    EXPECT_NE(a[39].y, b[39].y);
    EXPECT_DOUBLE_EQ(Meter::strandOpacity(5), 1.0);
    EXPECT_DOUBLE_EQ(Meter::strandOpacity(0), 0.3);
    EXPECT_DOUBLE_EQ(Meter::strandOpacity(10), 0.3);
}

} // namespace

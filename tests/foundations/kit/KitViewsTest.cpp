#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAccessible>
#include <QEnterEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "OffscreenApp.h"
#include "foundations/Prefs.h"
#include "foundations/kit/ChipPicker.h"
#include "foundations/kit/CyberCard.h"
#include "foundations/kit/GlassBackdrop.h"
#include "foundations/kit/KitSymbols.h"
#include "foundations/kit/LabeledRow.h"
#include "foundations/kit/NeonButtonStyle.h"
#include "foundations/kit/Note.h"
#include "foundations/kit/PickRow.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/SectionOffsetKey.h"
#include "foundations/kit/WindowHook.h"

using namespace orvane;

namespace {

enum class Fruit { apple, pear, plum };

std::string fruitName(const Fruit& fruit)
{
    return fruit == Fruit::apple ? "Apple" : fruit == Fruit::pear ? "Pear" : "Plum";
}

class KitViewsTest : public test::ViewTest {
protected:
    ~KitViewsTest() override { Type::forget(); }

    // A shown window with a column that holds the views, as a host lays them out.
    QWidget& window(int width = 420)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(width, 600);
        paintWindow(Qt::black);
        m_column = new QVBoxLayout(m_window.get());
        m_column->setContentsMargins(24, 24, 24, 24);
        m_column->setSpacing(11);
        return *m_window;
    }
    void paintWindow(QColor color)
    {
        QPalette palette = m_window->palette();
        palette.setColor(QPalette::Window, color);
        m_window->setPalette(palette);
        m_window->setAutoFillBackground(true);
    }
    void place(QWidget* view)
    {
        m_column->addWidget(view);
        m_column->addStretch(1);
        m_window->show();
        m_column->activate();
    }
    QImage render(QWidget& widget)
    {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        widget.render(&image);
        return image;
    }
    // Runs the layout requests that the event loop would run; each round may post the next one upwards.
    static void settleLayouts()
    {
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    static void finish(QObject& owner, const char* animation)
    {
        auto* running = owner.findChild<QVariantAnimation*>(QString::fromLatin1(animation));
        ASSERT_NE(running, nullptr);
        running->setCurrentTime(running->duration());
    }
    static void expectColor(const QColor& actual, const Color& color, double opacity, const char* what)
    {
        EXPECT_NEAR(actual.redF(), color.red, 1e-3) << what;
        EXPECT_NEAR(actual.greenF(), color.green, 1e-3) << what;
        EXPECT_NEAR(actual.blueF(), color.blue, 1e-3) << what;
        EXPECT_NEAR(actual.alphaF(), color.opacity * opacity, 1e-3) << what;
    }

    std::unique_ptr<QWidget> m_window;
    QVBoxLayout* m_column = nullptr;
};

// Writes every value the picker writes into the value it reads.
struct Bound {
    Fruit value = Fruit::apple;
    std::vector<Fruit> writes;
    Binding<Fruit> binding()
    {
        return {[this] { return value; },
                [this](const Fruit& next) {
                    writes.push_back(next);
                    value = next;
                }};
    }
};

} // namespace

TEST_F(KitViewsTest, TextSizesScaleRoundingHalvesAwayFromZeroUnlessTheHostFixesTheScale)
{
    Bound bound;
    auto* row = PickRow::make<Fruit>("FRUIT", {Fruit::apple, Fruit::pear}, fruitName, bound.binding(),
                                     [](const Fruit&) { return std::string("●"); });
    std::unique_ptr<PickRow> owner(row);
    CyberCard card("fruit", "FRUIT", "APPLE");
    NeonButtonStyle button([] { return Neon::accent(); });
    LabeledRow labeled("Language", nullptr);
    Note note("A note.", Note::Tone::secondary);

    const struct {
        double scale;
        int button, title, summary, chevron, chip, glyph, caption, rowTitle, note;
    } cases[] = {
        {.scale = 1.0,
         .button = 11,
         .title = 10,
         .summary = 10,
         .chevron = 9,
         .chip = 12,
         .glyph = 12,
         .caption = 10,
         .rowTitle = 13,
         .note = 11},
        {.scale = 1.18,
         .button = 12,
         .title = 12,
         .summary = 11,
         .chevron = 11,
         .chip = 14,
         .glyph = 14,
         .caption = 12,
         .rowTitle = 15,
         .note = 13},
        {.scale = 1.55,
         .button = 16,
         .title = 16,
         .summary = 15,
         .chevron = 14,
         .chip = 18,
         .glyph = 19,
         .caption = 16,
         .rowTitle = 19,
         .note = 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        Type::setScale(c.scale);
        EXPECT_EQ(button.font().pixelSize(), c.button);
        EXPECT_EQ(card.titleFont().pixelSize(), c.title);
        EXPECT_EQ(card.summaryFont().pixelSize(), c.summary);
        EXPECT_EQ(card.chevronSize(), c.chevron);
        EXPECT_EQ(row->picker()->titleFont(false).pixelSize(), c.chip);
        EXPECT_EQ(row->picker()->glyphFont().pixelSize(), c.glyph);
        EXPECT_EQ(row->captionFont().pixelSize(), c.caption);
        EXPECT_EQ(labeled.titleLabel()->textFont().pixelSize(), c.rowTitle);
        EXPECT_EQ(note.textFont().pixelSize(), c.note);
    }

    // A host with fixed sizes (the feedback form) passes 1.0: Type::scale no longer counts.
    Type::setScale(1.55);
    NeonButtonStyle fixedButton([] { return Neon::accent(); }, 1.0);
    card.setTextScale(1.0);
    row->setTextScale(1.0);
    EXPECT_EQ(fixedButton.font().pixelSize(), 11);
    EXPECT_EQ(card.titleFont().pixelSize(), 10);
    EXPECT_EQ(card.summaryFont().pixelSize(), 10);
    EXPECT_EQ(row->picker()->titleFont(true).pixelSize(), 12);
    EXPECT_EQ(row->picker()->glyphFont().pixelSize(), 12);
    EXPECT_EQ(row->captionFont().pixelSize(), 10);

    EXPECT_EQ(card.titleFont().weight(), QFont::Bold);
    EXPECT_NEAR(card.titleFont().letterSpacing(), 1.6, 0.02);
    EXPECT_EQ(row->picker()->titleFont(true).weight(), QFont::DemiBold);
    EXPECT_EQ(row->picker()->titleFont(false).weight(), QFont::Normal);
    EXPECT_EQ(KitStyle::textSize(-2.5, 1.0), 1); // never below one pixel
}

TEST_F(KitViewsTest, ChipTapWritesItsItemEveryTimeAndTheLooksFollowTheBinding)
{
    Bound bound;
    std::unique_ptr<ChipPicker> picker(
        ChipPicker::make<Fruit>({Fruit::apple, Fruit::pear, Fruit::plum}, fruitName, bound.binding()));
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->selectedIndex(), 0);

    picker->chip(2)->click();
    EXPECT_EQ(bound.writes, (std::vector<Fruit>{Fruit::plum}));
    EXPECT_EQ(picker->selectedIndex(), 2);
    const ChipPicker::ChipLook selected = picker->look(2);
    // The selected chip again: written again, nothing else changes.
    picker->chip(2)->click();
    EXPECT_EQ(bound.writes, (std::vector<Fruit>{Fruit::plum, Fruit::plum}));
    EXPECT_EQ(picker->look(2).border, selected.border);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(picker->chip(i)->isChecked(), i == 2) << i;

    expectColor(selected.fill, Neon::accent(), 0.16, "selected fill");
    expectColor(selected.border, Neon::accent(), 0.75, "selected border");
    expectColor(selected.glow, Neon::accent(), 0.28, "selected glow");
    expectColor(selected.label, {0.93, 0.93, 0.93}, 1, "selected label");
    const ChipPicker::ChipLook other = picker->look(0);
    expectColor(other.fill, Neon::accent(), 0, "unselected fill");
    expectColor(other.border, {1, 1, 1}, 0.09, "unselected border");
    expectColor(other.layer, {1, 1, 1}, 0.04, "unselected layer");
    expectColor(other.label, Neon::muted(), 1, "unselected label");
    EXPECT_DOUBLE_EQ(other.glyphOpacity, 0.65);

    // The caller changes the value itself: the picker shows it at the next paint.
    bound.value = Fruit::pear;
    picker->refresh();
    EXPECT_EQ(picker->selectedIndex(), 1);
    EXPECT_TRUE(picker->chip(1)->isChecked());

    // A chip is a button for assistive technology, checked while selected.
    QAccessibleInterface* chip = QAccessible::queryAccessibleInterface(picker->chip(1));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->role(), QAccessible::Button);
    EXPECT_TRUE(chip->state().checked);
    EXPECT_EQ(chip->text(QAccessible::Name), QStringLiteral("Pear"));
}

TEST_F(KitViewsTest, ABindingOutsideTheItemsSelectsNoChipAndNoItemsGiveAnEmptyRow)
{
    Bound bound;
    bound.value = Fruit::plum;
    std::unique_ptr<ChipPicker> picker(
        ChipPicker::make<Fruit>({Fruit::apple, Fruit::pear}, fruitName, bound.binding()));
    EXPECT_EQ(picker->selectedIndex(), -1);
    for (int i = 0; i < picker->count(); ++i) {
        EXPECT_FALSE(picker->chip(i)->isChecked());
        EXPECT_EQ(picker->look(i).fill.alpha(), 0);
    }
    EXPECT_EQ(picker->chip(2), nullptr);

    std::unique_ptr<ChipPicker> empty(ChipPicker::make<Fruit>({}, fruitName, bound.binding()));
    EXPECT_EQ(empty->count(), 0);
    EXPECT_EQ(empty->sizeHint(), QSize(0, 0));
    EXPECT_TRUE(bound.writes.empty());
}

TEST_F(KitViewsTest, HoverPassesStraightToTheNeighbourWhenItsEnterComesBeforeTheLeave)
{
    Bound bound;
    std::unique_ptr<ChipPicker> picker(
        ChipPicker::make<Fruit>({Fruit::apple, Fruit::pear, Fruit::plum}, fruitName, bound.binding()));
    auto enter = [&](int i) {
        QEnterEvent event(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        QCoreApplication::sendEvent(picker->chip(i), &event);
    };
    auto leave = [&](int i) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(picker->chip(i), &event);
    };
    enter(1);
    EXPECT_EQ(picker->hoveredIndex(), 1);
    expectColor(picker->look(1).layer, {1, 1, 1}, 0.07, "hovered layer");
    expectColor(picker->look(1).border, {1, 1, 1}, 0.18, "hovered border");
    enter(2);
    leave(1); // reported after the neighbour's enter
    EXPECT_EQ(picker->hoveredIndex(), 2);
    leave(2);
    EXPECT_EQ(picker->hoveredIndex(), std::nullopt);
}

TEST_F(KitViewsTest, AChipWithoutASymbolHoldsOnlyItsTitleAndNoGap)
{
    Type::setScale(1.0);
    Bound bound;
    bound.value = Fruit::plum;
    std::unique_ptr<ChipPicker> plain(ChipPicker::make<Fruit>({Fruit::apple}, fruitName, bound.binding()));
    std::unique_ptr<ChipPicker> glyphed(ChipPicker::make<Fruit>({Fruit::apple}, fruitName, bound.binding(),
                                                                [](const Fruit&) { return std::string("◆"); }));
    const QFontMetricsF title(plain->titleFont(false));
    const QFontMetricsF glyph(glyphed->glyphFont());
    const int titleWidth = static_cast<int>(std::ceil(title.horizontalAdvance(QStringLiteral("Apple"))));
    EXPECT_EQ(plain->chip(0)->sizeHint().width(), titleWidth + 20);
    EXPECT_EQ(plain->chip(0)->sizeHint().height(), static_cast<int>(std::ceil(title.height())) + 12);
    const double both = title.horizontalAdvance(QStringLiteral("Apple")) + glyph.horizontalAdvance(QStringLiteral("◆"));
    EXPECT_EQ(glyphed->chip(0)->sizeHint().width(), static_cast<int>(std::ceil(both + 5)) + 20);
}

TEST_F(KitViewsTest, ASelectionChangeAnimatesWhileTheStateAlreadyAnswersAndTheGlowReachesBeyondThePicker)
{
    Type::setScale(1.0);
    QWidget& host = window();
    Bound bound;
    ChipPicker* picker = ChipPicker::make<Fruit>({Fruit::apple, Fruit::pear}, fruitName, bound.binding());
    place(picker);
    const QImage before = render(host);

    picker->chip(1)->click();
    EXPECT_EQ(picker->selectedIndex(), 1);
    auto* animation = picker->findChild<QVariantAnimation*>(QStringLiteral("chipSelection"));
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
    finish(*picker, "chipSelection");
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);

    // Just below the picker, under the selected chip's middle: the glow; under the other chip: nothing.
    const QImage after = render(host);
    const QRect chip(picker->chip(1)->mapTo(&host, QPoint(0, 0)), picker->chip(1)->size());
    const QRect old(picker->chip(0)->mapTo(&host, QPoint(0, 0)), picker->chip(0)->size());
    const QPoint below(chip.center().x(), chip.bottom() + 3);
    const QPoint belowOld(old.center().x(), old.bottom() + 3);
    EXPECT_GT(qBlue(after.pixel(below)), qBlue(before.pixel(below)) + 2);
    EXPECT_LE(qBlue(after.pixel(belowOld)), 2);
    const QPoint above(chip.center().x(), chip.top() - 4), left(chip.left() - 4, chip.center().y());
    EXPECT_NEAR(qBlue(after.pixel(above)), qBlue(after.pixel(chip.center().x(), chip.bottom() + 4)), 2);
    EXPECT_GT(qBlue(after.pixel(left)), 2);
    EXPECT_GT(qBlue(before.pixel(belowOld)), 2); // the first chip glowed there before
}

TEST_F(KitViewsTest, CardOpensCollapsedAndItsHeaderTogglesEveryPartOfItsLook)
{
    CyberCard card("fruit", "FRUIT", "APPLE", {new Note("Fresh.", Note::Tone::secondary)});
    EXPECT_FALSE(card.expanded());
    EXPECT_FALSE(card.body()->isVisibleTo(&card));
    const struct {
        bool expanded;
        bool summary;
        double degrees, fill, border, tick, glow;
        Color bar;
        double barOpacity;
        Color title;
    } states[] = {
        {.expanded = false,
         .summary = true,
         .degrees = 0,
         .fill = 0.28,
         .border = 0.22,
         .tick = 0.35,
         .glow = 0,
         .bar = Neon::second(),
         .barOpacity = 0.55,
         .title = Neon::muted()},
        {.expanded = true,
         .summary = false,
         .degrees = 90,
         .fill = 0.45,
         .border = 0.42,
         .tick = 0.8,
         .glow = 0.08,
         .bar = Neon::accent(),
         .barOpacity = 1,
         .title = Neon::accent()},
        {.expanded = false,
         .summary = true,
         .degrees = 0,
         .fill = 0.28,
         .border = 0.22,
         .tick = 0.35,
         .glow = 0,
         .bar = Neon::second(),
         .barOpacity = 0.55,
         .title = Neon::muted()},
    };
    for (std::size_t i = 0; i < std::size(states); ++i) {
        const auto& s = states[i];
        SCOPED_TRACE(i);
        if (i > 0)
            card.header()->click();
        EXPECT_EQ(card.expanded(), s.expanded);
        EXPECT_EQ(card.body()->isVisibleTo(&card), s.expanded);
        const CyberCard::Look look = card.look();
        EXPECT_EQ(look.showsSummary, s.summary);
        EXPECT_DOUBLE_EQ(look.chevronDegrees, s.degrees);
        expectColor(look.fill, {0, 0, 0}, s.fill, "fill");
        expectColor(look.border, Neon::accent(), s.border, "border");
        expectColor(look.tick, Neon::third(), s.tick, "tick");
        expectColor(look.glow, Neon::accent(), s.glow, "glow");
        expectColor(look.bar, s.bar, s.barOpacity, "bar");
        expectColor(look.title, s.title, 1, "title");
        expectColor(look.summary, Neon::muted(), 0.85, "summary");
        const int header = card.header()->sizeHint().height();
        EXPECT_EQ(card.heightForWidth(400) > header, s.expanded);
    }

    // An empty summary shows nothing, also collapsed; a card made anew starts collapsed.
    CyberCard bare("bare", "BARE", "");
    EXPECT_FALSE(bare.look().showsSummary);
    EXPECT_FALSE(bare.expanded());
}

TEST_F(KitViewsTest, CardPaintsItsFillBorderAndCornerTickAndTheGlassSurfaceInTheGlassStyle)
{
    QWidget& host = window();
    auto* card = new CyberCard("fruit", "FRUIT", "", {new Note("Fresh.", Note::Tone::secondary)});
    place(card);
    const QRect frame(card->mapTo(&host, QPoint(0, 0)), card->size());
    auto alphaAt = [&](const QImage& image, QPoint p) { return qGray(image.pixel(p)); };
    const QImage collapsed = render(host);
    // On white the card's black fill shows by how much it darkens; here on black: the border and tick.
    const QPoint border(frame.center().x(), frame.top());
    const QPoint tick(frame.left() - 1, frame.top() + 4); // just outside the left edge
    const QPoint outside(frame.left() - 8, frame.top() + 4);
    EXPECT_GT(alphaAt(collapsed, border), 10);
    EXPECT_GT(qRed(collapsed.pixel(tick)), 40); // the third colour is pink
    EXPECT_LT(qRed(collapsed.pixel(outside)), 4);

    card->header()->click();
    ASSERT_TRUE(card->expanded());
    finish(*card, "cardExpansion");
    m_column->activate();
    const QImage expanded = render(host);
    EXPECT_GT(qBlue(expanded.pixel(border)), qBlue(collapsed.pixel(border)) + 10);
    EXPECT_GT(qRed(expanded.pixel(tick)), qRed(collapsed.pixel(tick)) + 30);
    EXPECT_GT(card->height(), card->header()->height() + 10);
    EXPECT_TRUE(card->body()->isVisible());

    // The fill against white: 0.45 black expanded (the glow beneath shows faintly through it), 0.28
    // collapsed, and the glass surface, opaque offscreen.
    paintWindow(Qt::white);
    const QPoint inside(frame.left() + 40, frame.top() + 4);
    EXPECT_NEAR(qRed(render(host).pixel(inside)), 255 * (1 - 0.45), 5);
    card->header()->click();
    finish(*card, "cardExpansion");
    EXPECT_NEAR(qRed(render(host).pixel(inside)), 255 * (1 - 0.28), 2);
    platform.services().defaults->setString("windowStyle", "glass");
    const QRgb surface = render(host).pixel(inside);
    EXPECT_NEAR(qRed(surface), Neon::mid().red * 255, 2);
    EXPECT_NEAR(qBlue(surface), Neon::mid().blue * 255, 2);
    // The opaque glass card's glow shows around it, alike on every side.
    card->header()->click();
    finish(*card, "cardExpansion");
    paintWindow(Qt::black);
    const QImage glowing = render(host);
    const int y = frame.top() + 40;
    EXPECT_GT(qBlue(glowing.pixel(frame.left() - 4, y)), 2);
    EXPECT_NEAR(qBlue(glowing.pixel(frame.left() - 4, y)), qBlue(glowing.pixel(frame.right() + 4, y)), 1);
    EXPECT_NEAR(qBlue(glowing.pixel(frame.center().x(), frame.top() - 4)), qBlue(glowing.pixel(frame.left() - 4, y)),
                1);
    EXPECT_EQ(card->look().fill, GlassBackdrop::surfaceColor());
    expectColor(card->look().border, Neon::accent(), 0.42, "the glass card's border still follows its state");
}

TEST_F(KitViewsTest, CardsReportTheirTopEdgesInTheViewportAndTheNewerReportWins)
{
    SectionOffsetKey::Value combined = SectionOffsetKey::defaultValue();
    EXPECT_TRUE(combined.empty());
    SectionOffsetKey::reduce(combined, {{"a", 10}, {"b", 40}});
    SectionOffsetKey::reduce(combined, {{"a", -5}});
    EXPECT_EQ(combined, (SectionOffsetKey::Value{{"a", -5}, {"b", 40}}));

    // Declared before the area: its teardown moves the cards, which report once more.
    SectionOffsetKey::Value offsets;
    int reports = 0;
    QScrollArea area;
    area.resize(400, 150);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 26, 16, 14);
    column->setSpacing(11);
    std::vector<CyberCard*> cards;
    for (const char* id : {"a", "b", "c", "d", "e"}) {
        cards.push_back(new CyberCard(id, "CARD", "", {new Note("Body.", Note::Tone::secondary)}));
        column->addWidget(cards.back());
    }
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.show();
    column->activate();

    for (CyberCard* card : cards)
        card->reportOffsets(area.viewport(), [&](const SectionOffsetKey::Value& entry) {
            EXPECT_EQ(entry.size(), 1u);
            ++reports;
            SectionOffsetKey::reduce(offsets, entry);
        });
    ASSERT_EQ(offsets.size(), 5u);
    EXPECT_DOUBLE_EQ(offsets["a"], 26);
    const double b = offsets["b"];
    EXPECT_DOUBLE_EQ(b, 26 + cards[0]->height() + 11);

    area.verticalScrollBar()->setValue(30);
    EXPECT_DOUBLE_EQ(offsets["a"], -4);
    EXPECT_DOUBLE_EQ(offsets["b"], b - 30);

    // Expanding the first card pushes the others down; the first reports too.
    const int before = reports;
    cards[0]->header()->click();
    finish(*cards[0], "cardExpansion");
    settleLayouts();
    EXPECT_GT(reports, before);
    EXPECT_DOUBLE_EQ(offsets["b"], cards[1]->mapTo(area.viewport(), QPoint(0, 0)).y());
    EXPECT_GT(offsets["b"], b - 30);
}

TEST_F(KitViewsTest, ALongNoteWrapsOntoAllTheLinesItNeedsWithoutShortening)
{
    QWidget& host = window(260);
    const std::string text = "Everything in this window scales. The dictation pill keeps its own size, and this "
                             "sentence goes on long enough to need several lines at this width.";
    auto* note = new Note(text, Note::Tone::orange);
    place(note);
    const std::vector<QString> lines = note->lines(note->width());
    ASSERT_GT(lines.size(), 2u);
    QString joined;
    for (const QString& line : lines)
        joined += line;
    EXPECT_EQ(joined.toStdString(), text);
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    EXPECT_GE(note->height(), static_cast<int>(lines.size()) * QFontMetrics(note->textFont()).height() - 2);
    expectColor(note->color(), Neon::third(), 1, "orange tone");
    expectColor(Note("x", Note::Tone::secondary).color(), Neon::muted(), 1, "secondary tone");
    (void)host;
}

TEST_F(KitViewsTest, NeonButtonTurnsSolidWhilePressedAndSizesItsUpperCasedTitle)
{
    Type::setScale(1.0);
    QWidget& host = window();
    auto* button = new QPushButton(QStringLiteral("Send"));
    auto* style = new NeonButtonStyle([] { return Neon::accent(); });
    place(button);
    style->apply(&host);
    EXPECT_EQ(button->style(), style);
    m_column->activate();

    const NeonButtonStyle::Look released = style->look(false), pressed = style->look(true);
    expectColor(released.text, Neon::accent(), 1, "released text");
    expectColor(released.fill, Neon::accent(), 0.1, "released fill");
    expectColor(released.border, Neon::accent(), 0.55, "border");
    EXPECT_EQ(pressed.text, QColor(Qt::black));
    expectColor(pressed.fill, Neon::accent(), 0.9, "pressed fill");
    expectColor(pressed.border, Neon::accent(), 0.55, "pressed border");

    const QFontMetricsF metrics(style->font());
    EXPECT_EQ(button->sizeHint(),
              QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("SEND")))) + 20,
                    static_cast<int>(std::ceil(metrics.height())) + 10));

    const QPoint corner = button->mapTo(&host, QPoint(3, button->height() / 2));
    EXPECT_LT(qBlue(render(host).pixel(corner)), 60);
    button->setDown(true);
    EXPECT_NEAR(qBlue(render(host).pixel(corner)), 0.9 * 255, 6);
    button->setDown(false);
    EXPECT_LT(qBlue(render(host).pixel(corner)), 60);

    // A button with a style of its own keeps it.
    auto* plain = new QPushButton(QStringLiteral("Plain"), &host);
    QStyle* own = QApplication::style();
    plain->setStyle(own);
    style->apply(&host);
    EXPECT_EQ(plain->style(), own);
}

TEST_F(KitViewsTest, LabeledRowPutsTheTitleLeftAndTheControlRightAtLeast24Apart)
{
    QWidget& host = window(300);
    auto* control = new QPushButton(QStringLiteral("Pick"));
    auto* row = new LabeledRow("Language", control);
    place(row);
    const QRect title = row->titleLabel()->geometry();
    EXPECT_EQ(title.left(), 0);
    EXPECT_EQ(control->geometry().right(), row->width() - 1);
    EXPECT_GE(control->geometry().left() - title.right() - 1, 24);
    EXPECT_EQ(title.center().y(), control->geometry().center().y());
    expectColor(row->titleLabel()->color(), {0.93, 0.93, 0.93}, 0.9, "row title");

    // Squeezed, the gap stays 24.
    host.resize(row->minimumSizeHint().width() + 48, 200);
    m_column->activate();
    EXPECT_EQ(control->geometry().left() - row->titleLabel()->geometry().right() - 1, 24);
}

TEST_F(KitViewsTest, SymbolsAreDrawnForTheirNamesAndTheHookReachesNewWindows)
{
    for (const char* name : {"chevron.right", "chevron.up", "chevron.down", "bubble.left.and.text.bubble.right"})
        EXPECT_FALSE(KitSymbols::path(name, 14).isEmpty()) << name;
    EXPECT_TRUE(KitSymbols::path("no.such.symbol", 14).isEmpty());
    const QSizeF right = KitSymbols::size("chevron.right", 9), down = KitSymbols::size("chevron.down", 9);
    EXPECT_NEAR(right.width(), down.height(), 1e-6);
    EXPECT_NEAR(right.height(), down.width(), 1e-6);
    EXPECT_LT(right.width(), right.height()); // an angle pointing right is taller than wide
    // "chevron.right" points right: its rightmost point lies on the middle line.
    const QPainterPath chevron = KitSymbols::path("chevron.right", 9);
    EXPECT_TRUE(chevron.contains(QPointF(chevron.boundingRect().right() - 0.3, 0)));
    EXPECT_FALSE(chevron.contains(QPointF(chevron.boundingRect().left() + 0.3, 0)));

    QWidget window;
    WindowHook::apply(&window); // no hook: nothing happens
    std::vector<QWidget*> hooked;
    WindowHook::set([&](QWidget* w) { hooked.push_back(w); });
    WindowHook::apply(&window);
    WindowHook::apply(nullptr);
    WindowHook::set(nullptr);
    WindowHook::apply(&window);
    EXPECT_EQ(hooked, std::vector<QWidget*>{&window});
}

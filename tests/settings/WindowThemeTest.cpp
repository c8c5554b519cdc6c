// The settings window's one palette and style reach every child and every window it opens, in every
// theme: the pop-up list of a menu, the tool tips, an unchecked check box.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolTip>

#include "SettingsFixture.h"
#include "foundations/kit/CyberCard.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/WindowTheme.h"
#include "models/browser/ColumnTitle.h"
#include "models/browser/FilterChip.h"
#include "models/browser/ModelRow.h"
#include "settings/frame/FadeOverlay.h"
#include "settings/frame/SettingsRail.h"

namespace orvane {
namespace {

double lightness(QRgb pixel)
{
    return (0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel)) / 255;
}

class WindowThemeTest : public test::SettingsTest {
protected:
    CyberCard* openCard(SettingsView& view, const char* id)
    {
        CyberCard* card = view.card(id);
        EXPECT_NE(card, nullptr) << id;
        if (card && !card->expanded())
            card->header()->click();
        finishAnimations(view);
        settle();
        return card;
    }
};

TEST_F(WindowThemeTest, MenusToolTipsAndCheckBoxesTakeTheWindowsThemeInEveryTheme)
{
    platform.services().defaults->setBool("settingsExpanded", true);
    SettingsView& view = open();
    for (const Palette theme : {Palette::cyberpunk, Palette::business, Palette::midnight}) {
        SCOPED_TRACE(std::string(caseName(theme)));
        view.state().theme.set(theme);
        settle();
        const QColor surface = toQColor(Neon::mid(theme));
        EXPECT_EQ(view.palette().color(QPalette::Window), surface);
        EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), surface);
        EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipText), KitStyle::white93());

        CyberCard* insert = openCard(view, "insert");
        ASSERT_NE(insert, nullptr);
        auto* menu = insert->findChild<QComboBox*>();
        ASSERT_NE(menu, nullptr);
        EXPECT_NE(dynamic_cast<ThemeStyle*>(menu->style()), nullptr);
        menu->showPopup();
        QWidget* popup = menu->view()->window();
        ASSERT_TRUE(popup->isVisible());
        EXPECT_NE(popup, view.window());
        const QImage list = popup->grab().toImage();
        // The list's background, beside its items' text: dark, as the window is.
        EXPECT_LT(lightness(list.pixel(list.width() - 4, list.height() / 2)), 0.3);
        EXPECT_EQ(menu->view()->palette().color(QPalette::Base), view.palette().color(QPalette::Base));
        menu->hidePopup();

        // An unchecked box: its edge stands out from the dark card, and its inside stays dark.
        auto* box = insert->findChild<QCheckBox*>();
        ASSERT_NE(box, nullptr);
        box->setChecked(false);
        EXPECT_NE(dynamic_cast<ThemeStyle*>(box->style()), nullptr);
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage drawn = box->grab().toImage();
        double edge = 0;
        for (int x = indicator.left(); x <= indicator.right(); ++x)
            edge = std::max(edge, lightness(drawn.pixel(x, indicator.center().y() - indicator.height() / 2 + 1)));
        EXPECT_GT(edge, 0.35);
        EXPECT_LT(lightness(drawn.pixel(indicator.center())), 0.25);
    }
}

TEST_F(WindowThemeTest, TheWindowPaintsInTheThemeItWasBuiltInUntilItIsBuiltInTheNext)
{
    SettingsView& view = open();
    view.state().theme.set(Palette::cyberpunk);
    settle();
    RailRow* active = nullptr;
    for (RailRow* row : view.findChild<SettingsRail*>()->rows())
        if (row->isActive())
            active = row;
    ASSERT_NE(active, nullptr);
    // The active row's leading bar, in the accent.
    const auto bar = [&] {
        const QImage row = active->grab().toImage();
        return row.pixel(0, row.height() / 2);
    };
    const auto near = [](QRgb pixel, const Color& color) {
        const QColor want = toQColor(color);
        return std::abs(qRed(pixel) - want.red()) <= 1 && std::abs(qGreen(pixel) - want.green()) <= 1 &&
               std::abs(qBlue(pixel) - want.blue()) <= 1;
    };
    const auto column = [&] {
        return view.grab(view.findChild<QScrollArea*>(QStringLiteral("settingsScroll"))->geometry()).toImage();
    };
    EXPECT_TRUE(near(bar(), Neon::accent(Palette::cyberpunk)));
    const QImage built = column();

    const auto fades = [&] { return view.findChildren<FadeOverlay*>(QString(), Qt::FindDirectChildrenOnly); };
    const qsizetype fading = fades().size();

    // The current theme changes before the window hears of it: the window keeps painting in its own.
    Neon::setPalette(Palette::midnight);
    EXPECT_TRUE(near(bar(), Neon::accent(Palette::cyberpunk)));
    EXPECT_EQ(column(), built);

    // The window hears of it: the column fades out as it was drawn, and the window paints in the new theme.
    view.state().theme.set(Palette::midnight);
    view.state().settle();
    EXPECT_EQ(Neon::palette(), Palette::midnight);
    ASSERT_EQ(fades().size(), fading + 1);
    EXPECT_EQ(fades().back()->grab().toImage().convertToFormat(built.format()), built);
    finishAnimations(view);
    settle();
    EXPECT_TRUE(near(bar(), Neon::accent(Palette::midnight)));
    EXPECT_NE(column(), built);
}

TEST_F(WindowThemeTest, ToolTipsShowTextFromOutsideAsItStands)
{
    const QString cases[] = {
        QStringLiteral("<h1>x</h1>"),
        QStringLiteral("<b>bold</b> <img src=\"/tmp/planted.png\"> <a href=\"http://example.com\">link</a>"),
        QStringLiteral("no space left on device"),
        QStringLiteral("a < b && c > d\nsecond line"),
    };
    for (const QString& text : cases) {
        const QString tip = WindowTheme::plainToolTip(text);
        QTextDocument shown;
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        EXPECT_EQ(shown.toPlainText(), text) << text.toStdString();
    }
    EXPECT_EQ(WindowTheme::plainToolTip(QStringLiteral("plain words")), QStringLiteral("plain words"));
}

} // namespace
} // namespace orvane

namespace orvane {
namespace {

// Whether `widget` with the keyboard focus shows a mark in the accent along its edge that it does not
// show without it.
bool showsFocusMark(QWidget* widget)
{
    widget->clearFocus();
    const QImage before = widget->grab().toImage();
    widget->setFocus(Qt::TabFocusReason);
    if (!widget->hasFocus())
        return false;
    const QImage after = widget->grab().toImage();
    widget->clearFocus();
    // The accent, or on a control filled with the accent the white of the text.
    const auto nearMark = [](QRgb pixel) {
        const QColor c = QColor::fromRgba(pixel);
        const auto near = [&](const QColor& mark) {
            return std::abs(c.redF() - mark.redF()) + std::abs(c.greenF() - mark.greenF()) +
                       std::abs(c.blueF() - mark.blueF()) <
                   0.45;
        };
        return c.alphaF() > 0.4 && (near(toQColor(Neon::accent())) || near(KitStyle::white93()));
    };
    int marked = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y) && nearMark(after.pixel(x, y)))
                ++marked;
    // More than its two short sides: an outline around the control or its title.
    return marked >= 2 * after.height() + 20;
}

TEST_F(WindowThemeTest, EveryKindOfControlShowsTheFocusMark)
{
    platform.services().defaults->setBool("settingsExpanded", true);
    SettingsView& view = open();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(view.isActiveWindow());
    for (CyberCard* card : view.cards())
        if (!card->expanded())
            card->header()->click();
    finishAnimations(view);
    settle();

    const auto firstOf = [&](auto wanted) -> QWidget* {
        for (QWidget* widget : view.findChildren<QWidget*>())
            if (widget->isVisible() && wanted(widget))
                return widget;
        return nullptr;
    };
    const struct {
        const char* what;
        QWidget* control;
    } controls[] = {
        {"rail row", view.findChild<QWidget*>(QStringLiteral("rail.dictation"))},
        {"card header", view.card("dictation")->header()},
        {"more or fewer", view.findChild<QWidget*>(QStringLiteral("moreSettings"))},
        {"chip", firstOf([](QWidget* w) {
             return std::string_view(typeid(*w).name()).find("Chip") != std::string_view::npos &&
                    dynamic_cast<QAbstractButton*>(w);
         })},
        {"neon button", firstOf([](QWidget* w) {
             return dynamic_cast<QPushButton*>(w) && ThemeStyle::buttonLook(w) != ThemeStyle::ButtonLook::standard;
         })},
        {"check box", firstOf([](QWidget* w) { return dynamic_cast<QCheckBox*>(w) != nullptr; })},
        {"pop-up button", firstOf([](QWidget* w) { return dynamic_cast<QComboBox*>(w) != nullptr; })},
        {"model row", firstOf([](QWidget* w) { return dynamic_cast<ModelRow*>(w) != nullptr; })},
        {"filter", firstOf([](QWidget* w) { return dynamic_cast<FilterChip*>(w) != nullptr; })},
        {"column title", firstOf([](QWidget* w) { return dynamic_cast<ColumnTitle*>(w) != nullptr; })},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.control, nullptr);
        EXPECT_TRUE(showsFocusMark(c.control));
    }
}

} // namespace
} // namespace orvane

// The settings window's one palette and style reach every child and every window it opens, in every
// theme: the pop-up list of a menu, the tool tips, an unchecked check box.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolTip>

#include "SettingsFixture.h"
#include "foundations/kit/CyberCard.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/WindowTheme.h"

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

#include <optional>

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "OffscreenApp.h"
#include "foundations/Prefs.h"
#include "foundations/kit/CyberBackground.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/NeonButtonStyle.h"
#include "foundations/kit/Note.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/WindowTheme.h"

using namespace orvane;

namespace {

class ThemeLooksTest : public test::ViewTest {
protected:
    ~ThemeLooksTest() override { Type::forget(); }

    static QImage picture(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The neon background of a theme, painted straight.
    static QImage background(QSize size, Palette theme)
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        CyberBackground::paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), theme);
        painter.end();
        return image;
    }
};

// Counts the palette changes a widget is sent.
class PaletteChanges final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            ++count;
        return false;
    }
};

TEST_F(ThemeLooksTest, TheWindowStylesNeonLookDrawsAndSizesAButtonAsItsOwnNeonButtonStyleWould)
{
    Type::setScale(1.3);
    const struct {
        const char* what;
        ThemeStyle::ButtonLook look;
        Color (*tint)();
        std::optional<double> fixedScale;
        bool pressed;
        Palette theme;
    } cases[] = {
        {.what = "accent",
         .look = ThemeStyle::ButtonLook::neonAccent,
         .tint = [] { return Neon::accent(); },
         .fixedScale = std::nullopt,
         .pressed = false,
         .theme = Palette::cyberpunk},
        {.what = "pressed, fixed scale",
         .look = ThemeStyle::ButtonLook::neonAccent,
         .tint = [] { return Neon::accent(); },
         .fixedScale = 1.0,
         .pressed = true,
         .theme = Palette::business},
        {.what = "second colour",
         .look = ThemeStyle::ButtonLook::neonSecond,
         .tint = [] { return Neon::second(); },
         .fixedScale = std::nullopt,
         .pressed = false,
         .theme = Palette::midnight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Neon::setPalette(c.theme);
        NeonButtonStyle own(c.tint, c.fixedScale);
        QPushButton expected(QStringLiteral("Send &feedback")), looked(QStringLiteral("Send &feedback"));
        expected.setStyle(&own);
        ThemeStyle::setButtonLook(&looked, c.look, c.fixedScale);
        EXPECT_EQ(ThemeStyle::buttonLook(&looked), c.look);
        EXPECT_EQ(looked.style(), ThemeStyle::shared()); // outside every themed window
        EXPECT_EQ(looked.sizeHint(), expected.sizeHint());
        EXPECT_EQ(ThemeStyle::neonFont(&looked), own.font());
        EXPECT_EQ(ThemeStyle::neonLook(&looked, c.pressed)->text, own.look(c.pressed).text);
        for (QPushButton* button : {&expected, &looked}) {
            button->resize(expected.sizeHint());
            button->setDown(c.pressed);
        }
        EXPECT_EQ(picture(looked), picture(expected));
    }
}

TEST_F(ThemeLooksTest, AWindowsViewsKeepTheThemeItWasGivenUntilItIsGivenTheNextAndThenRepaint)
{
    Neon::setPalette(Palette::cyberpunk);
    QWidget window;
    window.resize(300, 200);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* backdrop = new CyberBackground(&window);
    column->addWidget(backdrop);
    auto* note = new Note("Runs on this computer", Note::Tone::orange, backdrop);
    auto* caption = new KitLabel(
        QStringLiteral("CAPTION"), {}, [](Palette theme) { return toQColor(Neon::muted(theme)); }, backdrop);
    auto* menu = new QMenu(caption);
    WindowTheme::apply(&window);
    window.show();
    PaletteChanges changes;
    caption->installEventFilter(&changes);
    const QImage cyberpunk = background(backdrop->size(), Palette::cyberpunk),
                 midnight = background(backdrop->size(), Palette::midnight);
    const QPoint probes[] = {{150, 100}, {290, 190}}; // clear of the note and the caption
    for (const QPoint at : probes)
        ASSERT_NE(cyberpunk.pixel(at), midnight.pixel(at));

    // The theme changes; the window still shows the one it was built in (a picture taken now, before the
    // window is given the new theme, shows the old one), while a view outside it follows at once.
    Neon::setPalette(Palette::midnight);
    Note outside("x", Note::Tone::orange);
    EXPECT_EQ(outside.color(), toQColor(Neon::third(Palette::midnight)));
    EXPECT_EQ(WindowTheme::themeOf(caption), Palette::cyberpunk);
    EXPECT_EQ(WindowTheme::themeOf(menu), Palette::cyberpunk); // a menu it opens
    EXPECT_EQ(note->color(), toQColor(Neon::third(Palette::cyberpunk)));
    EXPECT_EQ(caption->color(), toQColor(Neon::muted(Palette::cyberpunk)));
    const QImage before = picture(*backdrop);
    for (const QPoint at : probes)
        EXPECT_EQ(before.pixel(at), cyberpunk.pixel(at));

    WindowTheme::apply(&window);
    EXPECT_EQ(WindowTheme::themeOf(caption), Palette::midnight);
    EXPECT_EQ(WindowTheme::themeOf(menu), Palette::midnight);
    EXPECT_GE(changes.count, 1);
    EXPECT_EQ(note->color(), toQColor(Neon::third(Palette::midnight)));
    EXPECT_EQ(caption->color(), toQColor(Neon::muted(Palette::midnight)));
    const QImage after = picture(*backdrop);
    for (const QPoint at : probes)
        EXPECT_EQ(after.pixel(at), midnight.pixel(at));
}

TEST_F(ThemeLooksTest, ButtonsTakeTheLookAndTheWindowsStyleExceptThoseWithAStyleOfTheirOwn)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* own = new QPushButton(QStringLiteral("Own"), &window);
    NeonButtonStyle ownStyle([] { return Neon::third(); });
    own->setStyle(&ownStyle);
    auto* plain = new QPushButton(QStringLiteral("Plain"), &window);
    column->addWidget(own);
    column->addWidget(plain);
    WindowTheme::apply(&window);
    ThemeStyle::setButtonLooks(&window, ThemeStyle::ButtonLook::neonSecond, 1.0);
    EXPECT_EQ(own->style(), &ownStyle);
    EXPECT_EQ(ThemeStyle::buttonLook(own), ThemeStyle::ButtonLook::standard);
    EXPECT_FALSE(ThemeStyle::neonLook(own, false));
    EXPECT_EQ(plain->style(), WindowTheme::styleOf(&window));
    EXPECT_EQ(ThemeStyle::buttonLook(plain), ThemeStyle::ButtonLook::neonSecond);

    // A button given its look before it has a window takes the window's style once it shows there.
    auto* later = new QPushButton(QStringLiteral("Later"));
    ThemeStyle::setButtonLook(later, ThemeStyle::ButtonLook::neonAccent);
    ASSERT_EQ(later->style(), ThemeStyle::shared());
    column->addWidget(later);
    window.show();
    EXPECT_EQ(later->style(), WindowTheme::styleOf(&window));
    EXPECT_EQ(ThemeStyle::buttonLook(later), ThemeStyle::ButtonLook::neonAccent);
}

} // namespace

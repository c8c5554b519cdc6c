#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QFont>
#include <QProxyStyle>

#include "foundations/Color.h"
#include "foundations/Neon.h"
#include "foundations/kit/KitStyle.h"

class QStyleOptionButton;
class QWidget;

namespace orvane {

// The look of the windows' push buttons: the title upper-cased in the monospaced font (semibold, base
// 10.5, tracking 0.7) in the tint, on a rounded rectangle (radius 4) filled with the tint at 0.1 and
// bordered with it at 0.55; while pressed the fill turns to the tint at 0.9 and the title to black, at
// once. 10 points of margin left and right, 5 above and below. A disabled button is drawn at 0.45
// opacity; one with the keyboard focus has the kit's focus mark (ThemeStyle::drawFocusMark). The tint
// is read at every paint (pass a function that reads the theme, e.g. `[] { return Neon::accent(); }`),
// the text size at every layout.
//
// A Qt style, set on single buttons or on every push button of a subtree with apply(); buttons that
// already have a style of their own keep it (the window's ThemeStyle gives way). A window's ThemeStyle
// paints the same look on a button chosen by ThemeStyle::setButtonLook, without a style per button;
// both draw through paintButton() and buttonSize(). Main thread.
class NeonButtonStyle : public QProxyStyle {
public:
    explicit NeonButtonStyle(std::function<Color()> tint, std::optional<double> fixedScale = std::nullopt);
    // A tint read in the theme of the button's window (WindowTheme::themeOf) at every paint.
    explicit NeonButtonStyle(std::function<Color(Palette)> tint, std::optional<double> fixedScale = std::nullopt);

    // The style the windows' buttons share: tinted with the accent of the button's window's theme, sized
    // by the windows' text scale. Made at the first call and owned by the application.
    static NeonButtonStyle* accent();

    // The tint in the current theme, and in a given one.
    Color tint() const;
    Color tint(Palette theme) const;
    QFont font() const;

    // The colours the button is drawn in, pressed or not, before the disabled dimming.
    struct Look {
        QColor text;
        QColor fill;
        QColor border;
    };
    Look look(bool pressed) const;

    // The look in a given tint, and the title's font at a given text scale.
    static Look look(const Color& tint, bool pressed);
    static QFont font(const TextScale& scale);
    // Draws `button` (state, text, rectangle) in `look` with its title in `font`, the focus mark in the
    // accent of `theme`; and the size of a button whose title is drawn in `font`.
    static void paintButton(QPainter& painter, const QStyleOptionButton& button, const Look& look, const QFont& font,
                            Palette theme);
    static QSize buttonSize(const QStyleOptionButton& button, const QFont& font);

    // Sets this style on every QPushButton in `root` (root included) that has no style of its own. The
    // style becomes a child of root unless it already has a parent. Buttons added later need their own
    // call (or setStyle()).
    void apply(QWidget* root);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;

private:
    std::function<Color(Palette)> m_tint;
    TextScale m_scale;
};

} // namespace orvane

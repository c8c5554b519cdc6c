#pragma once

#include <optional>

#include <QProxyStyle>

#include "foundations/Neon.h"
#include "foundations/kit/NeonButtonStyle.h"

class QPushButton;

namespace orvane {

// The style of a themed window (WindowTheme::apply): the desktop style (Fusion), with the kit's looks
// where the desktop's would be lost on the dark surface. A check box is a rounded square bordered in
// white 0.93 at 0.55 (the accent once checked, with a tick in it), drawn at 0.45 opacity when disabled;
// keyboard focus, on a pop-up button too, is a 1.5-point outline in the accent, the colour the kit marks
// hover and selection with. A push button given one of the kit's looks (setButtonLook) is drawn in it,
// sized to it. Colours are read at every paint from the theme of the widget's window
// (WindowTheme::themeOf). Main thread.
class ThemeStyle : public QProxyStyle {
public:
    ThemeStyle();

    // The kit's looks of a push button: Qt's own (Fusion) or the neon button (NeonButtonStyle's look)
    // tinted with the theme's accent or its second colour.
    enum class ButtonLook { standard, neonAccent, neonSecond };

    // Gives `button` a look, its title sized at `fixedScale` (the windows' text scale when none), and a
    // ThemeStyle to draw it with: its window's, or for a button outside every themed window one the
    // application shares (the button takes its window's once it shows in a themed window).
    static void setButtonLook(QPushButton* button, ButtonLook look, std::optional<double> fixedScale = std::nullopt);
    // The same for every push button in `root` (root included) that has neither a look nor a style of its
    // own (a button with a NeonButtonStyle keeps it). Buttons added later need their own call.
    static void setButtonLooks(QWidget* root, ButtonLook look, std::optional<double> fixedScale = std::nullopt);
    static ButtonLook buttonLook(const QWidget* widget);
    // For a button with a neon look, for a view that draws part of it itself (a symbol beside the title):
    // the colours it is drawn in now, in its window's theme, and its title's font. None for Qt's look.
    static std::optional<NeonButtonStyle::Look> neonLook(const QWidget* button, bool pressed);
    static std::optional<QFont> neonFont(const QWidget* button);

    // The ThemeStyle for widgets outside every themed window; owned by the application.
    static ThemeStyle* shared();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;

    // Draws the kit's focus mark around `rect` (inside it, in the widget's coordinates whatever the
    // painter's transform, opacity and clip), for the views that paint themselves; in the accent of
    // `theme` (a view passes WindowTheme::themeOf(this)), or in white 0.93 on a control filled with the
    // accent (`onAccent`).
    static void drawFocusMark(QPainter& painter, const QRectF& rect, double radius, bool onAccent = false,
                              Palette theme = Neon::palette());
};

} // namespace orvane

#pragma once

#include <QProxyStyle>

namespace orvane {

// The style of a themed window (WindowTheme::apply): the desktop style (Fusion), with the kit's looks
// where the desktop's would be lost on the dark surface. A check box is a rounded square bordered in
// white 0.93 at 0.55 (the accent once checked, with a tick in it), drawn at 0.45 opacity when disabled;
// keyboard focus, on a pop-up button too, is a 1.5-point outline in the accent, the colour the kit marks
// hover and selection with. Colours are read from the theme at every paint. Main thread.
class ThemeStyle : public QProxyStyle {
public:
    ThemeStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

    // Draws the kit's focus mark around `rect` (inside it, in the widget's coordinates whatever the
    // painter's transform, opacity and clip), for the views that paint themselves; in white 0.93 on a
    // control filled with the accent (`onAccent`).
    static void drawFocusMark(QPainter& painter, const QRectF& rect, double radius, bool onAccent = false);
};

} // namespace orvane

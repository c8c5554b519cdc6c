#pragma once

#include <QProxyStyle>

class QScrollArea;

namespace orvane {

// The settings column's scroll bar drawn as a scroll indicator: a thin rounded handle in faint white on
// no track, without arrow buttons, brighter while hovered or dragged (the kit has no scroll bar look).
// Set on the scroll bar only. Main thread.
class ScrollIndicatorStyle : public QProxyStyle {
public:
    ScrollIndicatorStyle();

    // Sets up a vertical scroll area of the settings window: no frame, the content as wide as the area,
    // no horizontal bar, nothing painted beneath the content, and the bar drawn in this style.
    static void applyTo(QScrollArea& area);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace orvane

#include "settings/frame/ScrollIndicatorStyle.h"

#include <algorithm>

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace orvane {

namespace {
constexpr int kExtent = 10;        // the bar's width
constexpr int kInset = 2;          // between the handle and the bar's edges
constexpr int kMinimumLength = 28; // the shortest handle
} // namespace

ScrollIndicatorStyle::ScrollIndicatorStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ScrollIndicatorStyle::applyTo(QScrollArea& area)
{
    area.setFrameShape(QFrame::NoFrame);
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area.setAutoFillBackground(false);
    area.viewport()->setAutoFillBackground(false);
    // Tab goes through the controls inside; the area draws no focus mark of its own to stop at.
    area.setFocusPolicy(Qt::NoFocus);
    auto* indicator = new ScrollIndicatorStyle;
    indicator->setParent(&area);
    area.verticalScrollBar()->setStyle(indicator);
}

int ScrollIndicatorStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_ScrollBarExtent)
        return kExtent;
    if (metric == PM_ScrollBarSliderMin)
        return kMinimumLength;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect ScrollIndicatorStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                           const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || bar->orientation != Qt::Vertical)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const QRect area = bar->rect;
    const int range = bar->maximum - bar->minimum;
    const int length = range > 0 ? std::max(kMinimumLength, static_cast<int>(static_cast<qint64>(area.height()) *
                                                                             bar->pageStep / (range + bar->pageStep)))
                                 : area.height();
    const int top = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                            std::max(area.height() - length, 0), bar->upsideDown);
    switch (sub) {
    case SC_ScrollBarSlider:
        return QRect(area.left(), area.top() + top, area.width(), std::min(length, area.height()));
    case SC_ScrollBarSubPage:
        return QRect(area.left(), area.top(), area.width(), top);
    case SC_ScrollBarAddPage:
        return QRect(area.left(), area.top() + top + length, area.width(), area.height() - top - length);
    case SC_ScrollBarGroove:
        return area;
    default: // no arrow buttons
        return {};
    }
}

void ScrollIndicatorStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                              QPainter* painter, const QWidget* widget) const
{
    if (control != CC_ScrollBar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const bool active =
        option->activeSubControls & SC_ScrollBarSlider && option->state & (State_MouseOver | State_Sunken);
    const QRectF handle =
        QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget)).adjusted(kInset, kInset, -kInset, -kInset);
    if (handle.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgbF(1, 1, 1, active ? 0.38f : 0.2f));
    const double radius = handle.width() / 2;
    painter->drawRoundedRect(handle, radius, radius);
    painter->restore();
}

} // namespace orvane

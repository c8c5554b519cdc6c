#include "foundations/kit/ThemeStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "foundations/Neon.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/QtColor.h"

namespace orvane {

namespace {

constexpr double kFocusWidth = 1.5;
constexpr double kDisabledOpacity = 0.45;

} // namespace

// Fusion draws the same on every desktop and takes its colours from the palette.
ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ThemeStyle::drawFocusMark(QPainter& painter, const QRectF& rect, double radius, bool onAccent)
{
    painter.save();
    painter.resetTransform();
    painter.setOpacity(1);
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(onAccent ? KitStyle::white93() : toQColor(Neon::accent(), 0.95), kFocusWidth));
    painter.setBrush(Qt::NoBrush);
    const double inset = kFocusWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox && (option->state & State_HasFocus))
        drawFocusMark(*painter, QRectF(option->rect), 3);
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (element == PE_FrameFocusRect) {
        drawFocusMark(*painter, QRectF(option->rect), 3);
        return;
    }
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const bool on = option->state & State_On, partly = option->state & State_NoChange;
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor accent = toQColor(Neon::accent());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!(option->state & State_Enabled))
        painter->setOpacity(kDisabledOpacity);
    painter->setPen(QPen(on || partly ? accent : KitStyle::white93(0.55), 1));
    painter->setBrush(on || partly ? toQColor(Neon::accent(), 0.22) : QColor::fromRgbF(0, 0, 0, 0.35f));
    painter->drawRoundedRect(box, 3, 3);
    if (on) {
        QPainterPath tick;
        tick.moveTo(box.left() + 0.24 * box.width(), box.top() + 0.52 * box.height());
        tick.lineTo(box.left() + 0.43 * box.width(), box.top() + 0.70 * box.height());
        tick.lineTo(box.left() + 0.77 * box.width(), box.top() + 0.30 * box.height());
        painter->setPen(QPen(accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    } else if (partly) {
        painter->fillRect(QRectF(box.left() + 3, box.center().y() - 1, box.width() - 6, 2), accent);
    }
    painter->restore();
}

} // namespace orvane

#include "foundations/kit/GlassBackdrop.h"

#include <QPainter>
#include <QPainterPath>

#include "foundations/Neon.h"
#include "foundations/kit/QtColor.h"

namespace orvane {

GlassBackdrop::GlassBackdrop(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor GlassBackdrop::surfaceColor()
{
    return toQColor(Neon::mid(), compositingManagerRuns() ? 0.92 : 1.0);
}

void GlassBackdrop::paint(QPainter& painter, const QRectF& rect)
{
    painter.fillRect(rect, surfaceColor());
}

void GlassBackdrop::paint(QPainter& painter, const QPainterPath& shape)
{
    painter.fillPath(shape, surfaceColor());
}

void GlassBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()));
}

} // namespace orvane

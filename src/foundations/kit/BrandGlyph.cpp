#include "foundations/kit/BrandGlyph.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "foundations/kit/Glow.h"
#include "foundations/kit/QtColor.h"

namespace orvane {

double BrandGlyph::barWidth() const
{
    return std::max(0.13 * height, 1.6);
}

double BrandGlyph::barHeight(std::size_t bar) const
{
    return std::max(bars[bar] * height, 1.6);
}

double BrandGlyph::spacing() const
{
    return 0.09 * height;
}

QSizeF BrandGlyph::size() const
{
    return {bars.size() * barWidth() + (bars.size() - 1) * spacing(), height};
}

void BrandGlyph::paint(QPainter& painter, QPointF topLeft) const
{
    QPainterPath shape;
    const double w = barWidth();
    // The tallest bar may be taller than the frame when the height is below the bars' minimum.
    const double midY = topLeft.y() + height / 2;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double h = barHeight(i);
        const double radius = std::min(w, h) / 2;
        shape.addRoundedRect(QRectF(topLeft.x() + i * (w + spacing()), midY - h / 2, w, h), radius, radius);
    }
    const QColor fill = toQColor(color);
    const QColor glow = toQColor(color, 0.9);
    Glow::paintWithShadow(painter, shape.boundingRect(), 0.18 * height, glow, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.fillPath(shape, fill);
    });
}

} // namespace orvane

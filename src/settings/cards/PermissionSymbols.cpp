#include "settings/cards/PermissionSymbols.h"

#include <cmath>

#include <QPainterPathStroker>

#include "foundations/kit/KitStyle.h"

namespace orvane::PermissionSymbols {

namespace {

QPainterPath disc(double radius)
{
    QPainterPath path;
    path.addEllipse(QPointF(0, 0), radius, radius);
    return path;
}

QPainterPath stroked(const QPainterPath& line, double width, Qt::PenCapStyle cap = Qt::RoundCap)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line);
}

QPainterPath ring(double radius, double width)
{
    return disc(radius + width / 2).subtracted(disc(radius - width / 2));
}

// A question mark of the system font's bold face, centred and `height` high.
QPainterPath questionMark(double height)
{
    QPainterPath text;
    QFont font = KitStyle::systemFont(100, QFont::Bold);
    text.addText(0, 0, font, QStringLiteral("?"));
    const QRectF box = text.boundingRect();
    QTransform fit;
    const double scale = height / box.height();
    fit.scale(scale, scale);
    fit.translate(-box.center().x(), -box.center().y());
    return fit.map(text);
}

} // namespace

QPainterPath path(std::string_view name, double size)
{
    const double r = size / 2;
    if (name == "checkmark.circle.fill") {
        QPainterPath check;
        check.moveTo(-0.45 * r, 0.02 * r);
        check.lineTo(-0.12 * r, 0.36 * r);
        check.lineTo(0.46 * r, -0.34 * r);
        return disc(r).subtracted(stroked(check, 0.2 * r));
    }
    if (name == "xmark.circle.fill") {
        QPainterPath cross;
        const double a = 0.32 * r;
        cross.moveTo(-a, -a);
        cross.lineTo(a, a);
        cross.moveTo(a, -a);
        cross.lineTo(-a, a);
        return disc(r).subtracted(stroked(cross, 0.19 * r));
    }
    if (name == "circle.dashed") {
        // Twelve dashes around the ring, with gaps as long as the dashes.
        QPainterPath dashes;
        const double rr = r - 0.08 * r;
        for (int i = 0; i < 12; ++i) {
            const double from = (i * 30.0 + 6) * M_PI / 180, to = (i * 30.0 + 24) * M_PI / 180;
            QPainterPath arc;
            arc.moveTo(rr * std::cos(from), rr * std::sin(from));
            for (int step = 1; step <= 6; ++step) {
                const double t = from + (to - from) * step / 6;
                arc.lineTo(rr * std::cos(t), rr * std::sin(t));
            }
            dashes.addPath(stroked(arc, 0.14 * r, Qt::FlatCap));
        }
        return dashes;
    }
    if (name == "exclamationmark.triangle.fill") {
        QPainterPath triangle;
        triangle.moveTo(0, -0.9 * r);
        triangle.lineTo(1.0 * r, 0.82 * r);
        triangle.lineTo(-1.0 * r, 0.82 * r);
        triangle.closeSubpath();
        const QPainterPath rounded = triangle.united(stroked(triangle, 0.16 * r));
        QPainterPath bar;
        bar.moveTo(0, -0.36 * r);
        bar.lineTo(0, 0.22 * r);
        QPainterPath mark = stroked(bar, 0.19 * r);
        mark.addEllipse(QPointF(0, 0.52 * r), 0.11 * r, 0.11 * r);
        return rounded.subtracted(mark);
    }
    if (name == "questionmark.circle")
        return ring(r - 0.06 * r, 0.12 * r).united(questionMark(1.05 * r));
    return {};
}

} // namespace orvane::PermissionSymbols

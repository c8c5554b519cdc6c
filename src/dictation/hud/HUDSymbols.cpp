#include "dictation/hud/HUDSymbols.h"

#include <map>
#include <string>
#include <utility>

#include <QPainterPathStroker>
#include <QPolygonF>

namespace orvane::HUDSymbols {

namespace {

QPainterPath stroked(const QPainterPath& line, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line);
}

// A microphone: a capsule head in a U-shaped holder on a stem and foot.
QPainterPath microphone(double s)
{
    QPainterPath body;
    const double w = 0.40 * s, h = 0.64 * s;
    body.addRoundedRect(QRectF(-w / 2, -0.60 * s, w, h), w / 2, w / 2);
    const double line = 0.10 * s;
    QPainterPath holder;
    const double r = 0.33 * s;
    const double cy = -0.12 * s;
    holder.moveTo(-r, cy);
    holder.arcTo(QRectF(-r, cy - r, 2 * r, 2 * r), 180, 180);
    holder.moveTo(0, cy + r);
    holder.lineTo(0, 0.42 * s);
    holder.moveTo(-0.2 * s, 0.45 * s);
    holder.lineTo(0.2 * s, 0.45 * s);
    return body.united(stroked(holder, line)).simplified();
}

// A speech bubble with a tail at the bottom left and three dots cut out.
QPainterPath bubble(double s)
{
    const double w = 1.10 * s, h = 0.82 * s;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(-w / 2, -h / 2 - 0.06 * s, w, h), 0.36 * s, 0.36 * s);
    QPainterPath tail;
    tail.moveTo(-0.36 * s, 0.20 * s);
    tail.lineTo(-0.46 * s, 0.52 * s);
    tail.lineTo(-0.06 * s, 0.30 * s);
    tail.closeSubpath();
    shape = shape.united(tail);
    QPainterPath dots;
    const double r = 0.085 * s;
    for (int i = -1; i <= 1; ++i)
        dots.addEllipse(QPointF(i * 0.27 * s, -0.06 * s), r, r);
    return shape.subtracted(dots).simplified();
}

// A rounded warning triangle with an exclamation mark cut out.
QPainterPath triangle(double s)
{
    const double w = 1.04 * s, top = -0.48 * s, bottom = 0.42 * s;
    QPainterPath outline;
    outline.addPolygon(QPolygonF({QPointF(0, top), QPointF(w / 2, bottom), QPointF(-w / 2, bottom), QPointF(0, top)}));
    outline.closeSubpath();
    QPainterPathStroker stroker;
    stroker.setWidth(0.16 * s);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath shape = outline.united(stroker.createStroke(outline));
    QPainterPath mark;
    const double bar = 0.12 * s;
    mark.addRoundedRect(QRectF(-bar / 2, -0.22 * s, bar, 0.40 * s), bar / 2, bar / 2);
    mark.addEllipse(QPointF(0, 0.31 * s), 0.075 * s, 0.075 * s);
    return shape.subtracted(mark).simplified();
}

} // namespace

QPainterPath path(std::string_view name, double size)
{
    // The shapes are built with path boolean operations, too slow for every repaint: keep each once.
    // Main thread only, like all painting.
    static std::map<std::pair<std::string, double>, QPainterPath, std::less<>> built;
    const auto key = std::make_pair(std::string(name), size);
    if (auto found = built.find(key); found != built.end())
        return found->second;
    QPainterPath shape;
    if (name == "mic.fill")
        shape = microphone(size);
    else if (name == "ellipsis.bubble.fill")
        shape = bubble(size);
    else if (name == "exclamationmark.triangle.fill")
        shape = triangle(size);
    return built.emplace(key, shape).first->second;
}

QSizeF size(std::string_view name, double size)
{
    return path(name, size).boundingRect().size();
}

} // namespace orvane::HUDSymbols

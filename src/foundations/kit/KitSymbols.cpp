#include "foundations/kit/KitSymbols.h"

#include <map>
#include <string>
#include <utility>

#include <QPainterPathStroker>
#include <QTransform>

namespace orvane::KitSymbols {

namespace {

QPainterPath stroked(const QPainterPath& line, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line).simplified();
}

// An angle opening to the left, its point on the right: ">" in a bold stroke.
QPainterPath chevronRight(double s)
{
    const double w = 0.30 * s, h = 0.62 * s;
    QPainterPath line;
    line.moveTo(-w / 2, -h / 2);
    line.lineTo(w / 2, 0);
    line.lineTo(-w / 2, h / 2);
    return stroked(line, 0.17 * s);
}

QPainterPath rotated(const QPainterPath& shape, double degrees)
{
    return QTransform().rotate(degrees).map(shape);
}

// A rounded bubble outline with a short tail at the bottom, on the given side.
QPainterPath bubbleOutline(const QRectF& box, double radius, bool tailLeft, double line)
{
    QPainterPath outline;
    outline.addRoundedRect(box, radius, radius);
    QPainterPath tail;
    const double baseX = tailLeft ? box.left() + 0.28 * box.width() : box.right() - 0.28 * box.width();
    const double tipX = tailLeft ? box.left() + 0.08 * box.width() : box.right() - 0.08 * box.width();
    const double inner = tailLeft ? baseX + 0.22 * box.width() : baseX - 0.22 * box.width();
    tail.moveTo(baseX, box.bottom() - 1);
    tail.lineTo(tipX, box.bottom() + 0.26 * box.height());
    tail.lineTo(inner, box.bottom() - 1);
    tail.closeSubpath();
    const QPainterPath shape = outline.united(tail);
    QPainterPathStroker stroker;
    stroker.setWidth(line);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(shape).simplified();
}

// The left bubble behind, upper left; the right bubble in front, lower right, cut out of the left one,
// with three lines of text inside.
QPainterPath bubbles(double s)
{
    const double line = 0.11 * s;
    const QRectF left(-0.66 * s, -0.50 * s, 0.80 * s, 0.58 * s);
    const QRectF right(-0.14 * s, -0.20 * s, 0.80 * s, 0.58 * s);
    const double radius = 0.20 * s;

    QPainterPath frontArea;
    frontArea.addRoundedRect(right.adjusted(-line, -line, line, line), radius + line, radius + line);
    QPainterPath shape = bubbleOutline(left, radius, true, line).subtracted(frontArea);
    shape = shape.united(bubbleOutline(right, radius, false, line));

    QPainterPath text;
    const double inset = 0.16 * s;
    const double rowHeight = 0.075 * s;
    const double rows[] = {0.30, 0.50, 0.70};
    const double lengths[] = {1.0, 1.0, 0.6};
    for (int i = 0; i < 3; ++i) {
        const double y = right.top() + rows[i] * right.height() - rowHeight / 2;
        const double width = (right.width() - 2 * inset) * lengths[i];
        text.addRoundedRect(QRectF(right.left() + inset, y, width, rowHeight), rowHeight / 2, rowHeight / 2);
    }
    return shape.united(text).simplified();
}

QPainterPath build(std::string_view name, double s)
{
    if (name == "chevron.right")
        return chevronRight(s);
    if (name == "chevron.down")
        return rotated(chevronRight(s), 90);
    if (name == "chevron.up")
        return rotated(chevronRight(s), -90);
    if (name == "bubble.left.and.text.bubble.right")
        return bubbles(s);
    return {};
}

} // namespace

QPainterPath path(std::string_view name, double size)
{
    // Built with path boolean operations, too slow for every repaint: each shape is kept once.
    static std::map<std::pair<std::string, double>, QPainterPath, std::less<>> built;
    auto key = std::make_pair(std::string(name), size);
    if (auto found = built.find(key); found != built.end())
        return found->second;
    return built.emplace(std::move(key), build(name, size)).first->second;
}

QSizeF size(std::string_view name, double size)
{
    return path(name, size).boundingRect().size();
}

} // namespace orvane::KitSymbols

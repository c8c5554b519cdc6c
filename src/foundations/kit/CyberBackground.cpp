#include "foundations/kit/CyberBackground.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "foundations/Neon.h"
#include "foundations/Prefs.h"
#include "foundations/kit/GlassBackdrop.h"
#include "foundations/kit/QtColor.h"

namespace orvane {

namespace {

constexpr double gridSpacing = 28;

// A radial glow from `color` at `opacity` (inside `startRadius`) to clear at `endRadius`.
void paintCornerGlow(QPainter& painter, const QRectF& rect, QPointF centre, const Color& color, double opacity,
                     double startRadius, double endRadius)
{
    QRadialGradient glow(centre, endRadius);
    glow.setColorAt(0, toQColor(color, opacity));
    glow.setColorAt(startRadius / endRadius, toQColor(color, opacity));
    glow.setColorAt(1, toQColor(color, 0));
    painter.fillRect(rect, glow);
}

} // namespace

CyberBackground::CyberBackground(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

std::vector<double> CyberBackground::gridLines(double length)
{
    std::vector<double> lines;
    for (double at = 0; at < length; at += gridSpacing)
        lines.push_back(at);
    return lines;
}

void CyberBackground::paintNeon(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient base(rect.topLeft(), rect.bottomRight());
    base.setColorAt(0, QColor::fromRgbF(0.06f, 0.07f, 0.12f));
    base.setColorAt(0.5, toQColor(Neon::mid()));
    base.setColorAt(1, QColor::fromRgbF(0.02f, 0.02f, 0.05f));
    painter.fillRect(rect, base);

    QPainterPath grid;
    for (double x : gridLines(rect.width())) {
        grid.moveTo(rect.left() + x, rect.top());
        grid.lineTo(rect.left() + x, rect.bottom());
    }
    for (double y : gridLines(rect.height())) {
        grid.moveTo(rect.left(), rect.top() + y);
        grid.lineTo(rect.right(), rect.top() + y);
    }
    QPen pen(toQColor(Neon::accent(), 0.045), 0.5);
    pen.setCapStyle(Qt::FlatCap);
    painter.strokePath(grid, pen);

    paintCornerGlow(painter, rect, rect.topLeft(), Neon::second(), 0.2, 2, 420);
    paintCornerGlow(painter, rect, rect.bottomRight(), Neon::third(), 0.13, 2, 460);
    painter.restore();
}

void CyberBackground::paint(QPainter& painter, const QRectF& rect)
{
    if (Prefs::windowStyle() == WindowStyle::glass)
        GlassBackdrop::paint(painter, rect);
    else
        paintNeon(painter, rect);
}

void CyberBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()));
}

} // namespace orvane

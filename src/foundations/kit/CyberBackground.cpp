#include "foundations/kit/CyberBackground.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "foundations/Neon.h"
#include "foundations/Prefs.h"
#include "foundations/kit/GlassBackdrop.h"
#include "foundations/kit/Glow.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/WindowTheme.h"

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

namespace {

void paintNeonLayers(QPainter& painter, const QRectF& rect, Palette theme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient base(rect.topLeft(), rect.bottomRight());
    base.setColorAt(0, QColor::fromRgbF(0.06f, 0.07f, 0.12f));
    base.setColorAt(0.5, toQColor(Neon::mid(theme)));
    base.setColorAt(1, QColor::fromRgbF(0.02f, 0.02f, 0.05f));
    painter.fillRect(rect, base);

    QPainterPath grid;
    for (double x : CyberBackground::gridLines(rect.width())) {
        grid.moveTo(rect.left() + x, rect.top());
        grid.lineTo(rect.left() + x, rect.bottom());
    }
    for (double y : CyberBackground::gridLines(rect.height())) {
        grid.moveTo(rect.left(), rect.top() + y);
        grid.lineTo(rect.right(), rect.top() + y);
    }
    QPen pen(toQColor(Neon::accent(theme), 0.045), 0.5);
    pen.setCapStyle(Qt::FlatCap);
    painter.strokePath(grid, pen);

    paintCornerGlow(painter, rect, rect.topLeft(), Neon::second(theme), 0.2, 2, 420);
    paintCornerGlow(painter, rect, rect.bottomRight(), Neon::third(theme), 0.13, 2, 460);
    painter.restore();
}

// The neon look of one size, theme and resolution, kept: three gradients over the whole window cost
// several milliseconds at every repaint of a window whose background never changes.
struct CachedNeon {
    QSizeF size;
    double resolution = 0;
    Palette palette = Palette::cyberpunk;
    QImage image;
};

} // namespace

void CyberBackground::paintNeon(QPainter& painter, const QRectF& rect, Palette theme)
{
    // Drawn straight when the painter rotates or shears, which a kept image would blur.
    if (painter.transform().type() > QTransform::TxScale || rect.isEmpty()) {
        paintNeonLayers(painter, rect, theme);
        return;
    }
    const double k = Glow::resolution(painter);
    static std::vector<CachedNeon> kept; // the last few, most recent first; main thread only
    auto found = std::find_if(kept.begin(), kept.end(), [&](const CachedNeon& entry) {
        return entry.size == rect.size() && entry.resolution == k && entry.palette == theme;
    });
    if (found == kept.end()) {
        CachedNeon entry{rect.size(), k, theme, {}};
        entry.image = QImage(static_cast<int>(std::ceil(rect.width() * k)),
                             static_cast<int>(std::ceil(rect.height() * k)), QImage::Format_RGB32);
        QPainter layers(&entry.image);
        layers.scale(k, k);
        paintNeonLayers(layers, QRectF(QPointF(0, 0), rect.size()), theme);
        layers.end();
        kept.insert(kept.begin(), std::move(entry));
        if (kept.size() > 4)
            kept.pop_back();
        found = kept.begin();
    }
    const QImage& image = found->image;
    painter.drawImage(QRectF(rect.topLeft(), QSizeF(image.width() / k, image.height() / k)), image);
}

void CyberBackground::paint(QPainter& painter, const QRectF& rect, Palette theme)
{
    if (Prefs::windowStyle() == WindowStyle::glass)
        GlassBackdrop::paint(painter, rect, theme);
    else
        paintNeon(painter, rect, theme);
}

void CyberBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), WindowTheme::themeOf(this));
}

} // namespace orvane

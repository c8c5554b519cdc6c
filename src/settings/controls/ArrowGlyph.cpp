#include "settings/controls/ArrowGlyph.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include "foundations/Neon.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/WindowTheme.h"
#include "settings/controls/SettingsControls.h"

namespace orvane {

namespace {
using SettingsControls::windowScale;
} // namespace

namespace {

// An arrow pointing right, centred on (0, 0), for a symbol size: a shaft and an open head.
QPainterPath arrowRight(double size)
{
    const double w = 0.8 * size, h = 0.62 * size, line = 0.13 * size;
    QPainterPath path;
    path.moveTo(-w / 2, 0);
    path.lineTo(w / 2, 0);
    path.moveTo(w / 2 - h / 2, -h / 2);
    path.lineTo(w / 2, 0);
    path.lineTo(w / 2 - h / 2, h / 2);
    QPainterPathStroker stroker;
    stroker.setWidth(line);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified();
}

} // namespace

ArrowGlyph::ArrowGlyph(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ArrowGlyph::sizeHint() const
{
    const int size = windowScale().size(9);
    return {static_cast<int>(std::ceil(0.9 * size)) + 1, size};
}

void ArrowGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Palette theme = WindowTheme::themeOf(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.fillPath(arrowRight(windowScale().size(9)), toQColor(Neon::muted(theme)));
}

} // namespace orvane

#include "foundations/kit/GlassBackdrop.h"

#include <QPainter>
#include <QPainterPath>

#include "foundations/Neon.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/WindowTheme.h"

namespace orvane {

GlassBackdrop::GlassBackdrop(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor GlassBackdrop::surfaceColor(Palette theme)
{
    return toQColor(Neon::mid(theme), compositingManagerRuns() ? 0.92 : 1.0);
}

void GlassBackdrop::paint(QPainter& painter, const QRectF& rect, Palette theme)
{
    painter.fillRect(rect, surfaceColor(theme));
}

void GlassBackdrop::paint(QPainter& painter, const QPainterPath& shape, Palette theme)
{
    painter.fillPath(shape, surfaceColor(theme));
}

void GlassBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), WindowTheme::themeOf(this));
}

} // namespace orvane

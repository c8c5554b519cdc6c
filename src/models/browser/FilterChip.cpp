#include "models/browser/FilterChip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "foundations/Neon.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/WindowTheme.h"
#include "models/browser/ModelTableLayout.h"

namespace orvane {

namespace {

using ModelTableLayout::ceiling;

// A rounded rectangle's outline drawn inside its shape, 1 point wide.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

} // namespace

FilterChip::FilterChip(const QString& title, std::function<bool()> isSelected, std::function<void()> action,
                       QWidget* parent)
    : QAbstractButton(parent), m_isSelected(std::move(isSelected))
{
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

QFont FilterChip::titleFont() const
{
    return ModelTableLayout::monospacedFont(8, QFont::Bold, 0.7);
}

FilterChip::Look FilterChip::look(bool selected, Palette theme)
{
    if (selected)
        return {toQColor(Neon::accent(theme)), toQColor(Neon::accent(theme)), toQColor(Neon::mid(theme))};
    return {ModelTableLayout::white(0.04), toQColor(Neon::second(theme), 0.3), toQColor(Neon::muted(theme))};
}

QSize FilterChip::sizeHint() const
{
    const QFontMetricsF metrics(titleFont());
    return {ceiling(metrics.horizontalAdvance(text())) + 2 * 6, ceiling(metrics.height()) + 2 * 3};
}

void FilterChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look now = look(isSelectedNow(), WindowTheme::themeOf(this));
    const QRectF area(rect());
    QPainterPath shape;
    shape.addRoundedRect(area, 3, 3);
    painter.fillPath(shape, now.fill);
    strokeInside(painter, area, 3, now.border);
    painter.setFont(titleFont());
    painter.setPen(now.title);
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus())
        ThemeStyle::drawFocusMark(painter, area, 3, isSelectedNow(), WindowTheme::themeOf(this));
}

} // namespace orvane

#include "settings/frame/MoreToggle.h"

#include <QFontMetricsF>
#include <QPainter>

#include "foundations/Neon.h"
#include "foundations/kit/KitSymbols.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/WindowTheme.h"

namespace orvane {

namespace {
// The room between the text (and the chevron) and the focus mark around them, so the mark never
// touches the first letter.
constexpr double kMarkRoom = 5;
} // namespace

MoreToggle::MoreToggle(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("moreSettings"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setText(label());
}

void MoreToggle::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    setText(label());
    update();
}

QString MoreToggle::label() const
{
    return m_expanded ? QStringLiteral("FEWER SETTINGS") : QStringLiteral("MORE SETTINGS");
}

const char* MoreToggle::chevron() const
{
    return m_expanded ? "chevron.up" : "chevron.down";
}

QFont MoreToggle::labelFont() const
{
    return KitStyle::monospacedFont(m_scale.size(10), QFont::Bold, 1.5);
}

QSize MoreToggle::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const QSizeF chevron = KitSymbols::size(this->chevron(), m_scale.size(9));
    const double height = std::max(metrics.height(), chevron.height());
    return {
        static_cast<int>(std::ceil(kMarkRoom + metrics.horizontalAdvance(label()) + 8 + chevron.width() + kMarkRoom)),
        static_cast<int>(std::ceil(height)) + 16};
}

void MoreToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Palette theme = WindowTheme::themeOf(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor muted = toQColor(Neon::muted(theme));
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const double middle = height() / 2.0;
    painter.setFont(font);
    painter.setPen(muted);
    const double textWidth = metrics.horizontalAdvance(label());
    painter.drawText(QPointF(kMarkRoom, middle - metrics.height() / 2 + metrics.ascent()), label());
    const QSizeF chevron = KitSymbols::size(this->chevron(), m_scale.size(9));
    painter.translate(kMarkRoom + textWidth + 8 + chevron.width() / 2, middle);
    painter.fillPath(KitSymbols::path(this->chevron(), m_scale.size(9)), muted);
    if (hasFocus()) {
        const double end = kMarkRoom + textWidth + 8 + chevron.width() + kMarkRoom;
        ThemeStyle::drawFocusMark(painter, QRectF(0, 0, std::min<double>(width(), std::ceil(end)), height()), 4, false,
                                  theme);
    }
}

} // namespace orvane

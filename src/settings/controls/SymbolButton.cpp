#include "settings/controls/SymbolButton.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionButton>

#include "foundations/kit/KitSymbols.h"
#include "foundations/kit/ThemeStyle.h"

namespace orvane {

namespace {

constexpr int kSymbolGap = 6;

QFont titleFontOf(const QWidget* widget)
{
    return ThemeStyle::neonFont(widget).value_or(widget->font());
}

double symbolSizeOf(const QWidget* widget)
{
    return QFontMetricsF(titleFontOf(widget)).height() * 0.8;
}

} // namespace

SymbolButton::SymbolButton(std::string symbol, const QString& title, QWidget* parent)
    : QPushButton(title, parent), m_symbol(std::move(symbol))
{}

QSize SymbolButton::sizeHint() const
{
    const QFontMetricsF metrics(titleFontOf(this));
    const QSizeF symbol = KitSymbols::size(m_symbol, symbolSizeOf(this));
    const double width = symbol.width() + kSymbolGap + metrics.horizontalAdvance(text().toUpper()) + 20;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height())) + 10};
}

QSize SymbolButton::minimumSizeHint() const
{
    return sizeHint();
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);

    const bool pressed = isDown();
    const auto neon = ThemeStyle::neonLook(this, pressed);
    const QColor ink = neon ? neon->text : palette().color(QPalette::ButtonText);
    const QFont font = titleFontOf(this);
    const QFontMetricsF metrics(font);
    const QString title = text().toUpper();
    const QSizeF symbol = KitSymbols::size(m_symbol, symbolSizeOf(this));
    const double content = symbol.width() + kSymbolGap + metrics.horizontalAdvance(title);
    const double left = (width() - content) / 2;
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    painter.save();
    painter.translate(left + symbol.width() / 2, height() / 2.0);
    painter.fillPath(KitSymbols::path(m_symbol, symbolSizeOf(this)), ink);
    painter.restore();
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QPointF(left + symbol.width() + kSymbolGap, (height() - metrics.height()) / 2 + metrics.ascent()),
                     title);
}

} // namespace orvane

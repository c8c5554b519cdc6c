#include "models/browser/SlotButtonStyle.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionButton>

#include "foundations/Neon.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/WindowTheme.h"
#include "models/browser/ModelTableLayout.h"

namespace orvane {

namespace {

using ModelTableLayout::ceiling;

} // namespace

namespace {

constexpr int buttonSideMargin = 10, narrowSideMargin = 4, buttonEdgeMargin = 5;

double widest(const QStringList& lines, const QFontMetricsF& metrics)
{
    double width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return width;
}

} // namespace

SlotButtonStyle::SlotButtonStyle(std::function<Color(Palette)> tint, int maximumWidth)
    : NeonButtonStyle(std::move(tint)), m_maximumWidth(maximumWidth)
{}

int SlotButtonStyle::maximumWidth() const
{
    return ceiling(m_maximumWidth * ModelTableLayout::growth());
}

SlotButtonStyle::Title SlotButtonStyle::title(const QString& text) const
{
    const QString shown = text.toUpper();
    const QFont font = this->font();
    const QFontMetricsF metrics(font);
    Title title;
    title.lines = ModelTableLayout::wrap(shown, font, maximumWidth() - 2 * buttonSideMargin, true);
    title.width = widest(title.lines, metrics);
    const double narrowRoom = maximumWidth() - 2 * narrowSideMargin;
    if (title.width > narrowRoom) {
        title.lines = ModelTableLayout::wrap(shown, font, narrowRoom);
        title.width = widest(title.lines, metrics);
    }
    title.margin = std::clamp((maximumWidth() - title.width) / 2, double(narrowSideMargin), double(buttonSideMargin));
    return title;
}

QStringList SlotButtonStyle::titleLines(const QString& text) const
{
    return title(text).lines;
}

QSize SlotButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                        const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !button)
        return NeonButtonStyle::sizeFromContents(type, option, size, widget);
    const QFontMetricsF metrics(font());
    const Title shown = title(button->text);
    const double height = shown.lines.size() * metrics.lineSpacing() - metrics.leading();
    return {std::min(ceiling(shown.width + 2 * shown.margin), maximumWidth()), ceiling(height) + 2 * buttonEdgeMargin};
}

void SlotButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button) {
        NeonButtonStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The kit draws the shape; the title goes on top, line by line.
    QStyleOptionButton shape = *button;
    shape.text.clear();
    NeonButtonStyle::drawControl(element, &shape, painter, widget);

    const QFont font = this->font();
    const QFontMetricsF metrics(font);
    const QStringList lines = titleLines(button->text);
    const QRectF rect(button->rect);
    const double height = lines.size() * metrics.lineSpacing() - metrics.leading();
    double top = rect.top() + (rect.height() - height) / 2;
    painter->save();
    if (!(button->state & State_Enabled))
        painter->setOpacity(0.45);
    painter->setFont(font);
    painter->setPen(NeonButtonStyle::look(tint(WindowTheme::themeOf(widget)), button->state & State_Sunken).text);
    for (const QString& line : lines) {
        const double x = rect.left() + (rect.width() - metrics.horizontalAdvance(line)) / 2;
        painter->drawText(QPointF(x, top + metrics.ascent()), line);
        top += metrics.lineSpacing();
    }
    painter->restore();
}

} // namespace orvane

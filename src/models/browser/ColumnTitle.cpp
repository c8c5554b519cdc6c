#include "models/browser/ColumnTitle.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>

#include "foundations/Neon.h"
#include "foundations/kit/KitSymbols.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/WindowTheme.h"
#include "models/browser/ModelTableLayout.h"

namespace orvane {

namespace {

using Column = ModelTable::Column;
using ModelTableLayout::ceiling;
using ModelTableLayout::qs;

constexpr double chevronSize = 7; // fixed: it does not scale
constexpr int chevronGap = 3;

} // namespace

ColumnTitle::ColumnTitle(ModelTable& model, Column column, QWidget* parent)
    : QAbstractButton(parent), m_model(model), m_column(column)
{
    setText(qs(ModelTable::title(column)));
    setAccessibleName(text());
    setToolTip(QString::fromStdString(ModelTable::sortHint(column)));
    connect(this, &QAbstractButton::clicked, this, [this] { m_model.clickTitle(m_column); });
}

QFont ColumnTitle::titleFont() const
{
    return ModelTableLayout::monospacedFont(8, QFont::Bold, 0.8);
}

QColor ColumnTitle::color() const
{
    const Palette theme = WindowTheme::themeOf(this);
    return toQColor(m_model.state().sort == m_column ? Neon::accent(theme) : Neon::muted(theme));
}

std::optional<std::string_view> ColumnTitle::chevron() const
{
    const auto& state = m_model.state();
    if (state.sort != m_column)
        return std::nullopt;
    return state.ascending ? std::string_view("chevron.up") : std::string_view("chevron.down");
}

double ColumnTitle::labelWidth() const
{
    double width = QFontMetricsF(titleFont()).horizontalAdvance(text());
    if (const auto symbol = chevron())
        width += chevronGap + KitSymbols::size(*symbol, chevronSize).width();
    return width;
}

QSize ColumnTitle::sizeHint() const
{
    const double symbolHeight = KitSymbols::size("chevron.up", chevronSize).height();
    return {ceiling(labelWidth()), ceiling(std::max(QFontMetricsF(titleFont()).height(), symbolHeight))};
}

void ColumnTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const QColor colour = color();
    const double label = labelWidth();
    // The model title stands at the leading edge; every other one at the trailing edge, over its cells.
    double x = m_column == Column::model ? 0 : width() - label;
    const double middle = height() / 2.0;
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPointF(x, middle - metrics.height() / 2 + metrics.ascent()), text());
    x += metrics.horizontalAdvance(text());
    if (const auto symbol = chevron()) {
        const QSizeF box = KitSymbols::size(*symbol, chevronSize);
        painter.translate(x + chevronGap + box.width() / 2, middle);
        painter.fillPath(KitSymbols::path(*symbol, chevronSize), colour);
    }
    if (hasFocus()) {
        const double left = m_column == Column::model ? 0 : width() - label;
        ThemeStyle::drawFocusMark(painter, QRectF(left - 2, 0, label + 4, height()), 2, false,
                                  WindowTheme::themeOf(this));
    }
}

TitleRow::TitleRow(ModelTable& model, QWidget* parent) : QWidget(parent)
{
    for (std::size_t i = 0; i < m_titles.size(); ++i)
        m_titles[i] = new ColumnTitle(model, static_cast<Column>(i), this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TitleRow::sizeHint() const
{
    int height = 0;
    for (const ColumnTitle* title : m_titles)
        height = std::max(height, title->sizeHint().height());
    return {minimumSizeHint().width(), height};
}

QSize TitleRow::minimumSizeHint() const
{
    int width = 2 * ModelTableLayout::inset;
    for (std::size_t i = 1; i < m_titles.size(); ++i)
        width += ModelTableLayout::width(static_cast<Column>(i)) + ModelTableLayout::spacing;
    return {width, 0};
}

void TitleRow::resizeEvent(QResizeEvent*)
{
    const auto spans = ModelTableLayout::spans(width());
    for (std::size_t i = 0; i < m_titles.size(); ++i)
        m_titles[i]->setGeometry(spans[i].left, 0, spans[i].width, height());
}

} // namespace orvane

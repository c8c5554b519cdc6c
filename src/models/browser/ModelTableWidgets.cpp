// The browser's header pieces, the geometry its titles share with its rows, and the slot's button look.
#include "models/browser/ModelTableWidgets.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QTextLayout>

#include "foundations/Neon.h"
#include "foundations/Prefs.h"
#include "foundations/kit/KitSymbols.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"

namespace orvane {

namespace {

using Column = ModelTable::Column;
using ModelTableLayout::ceiling;

constexpr double chevronSize = 7; // fixed: it does not scale
constexpr int chevronGap = 3;

QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A rounded rectangle's outline drawn inside its shape, 1 point wide.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

} // namespace

// ---- geometry and fonts ----

namespace ModelTableLayout {

double growth()
{
    static double measuredAt = 0, measured = 1;
    const double scale = Type::scale();
    if (scale != measuredAt) {
        const auto advance = [](double factor) {
            const QFont font = KitStyle::monospacedFont(KitStyle::textSize(10, factor), QFont::Medium);
            return QFontMetricsF(font).horizontalAdvance(QStringLiteral("0000000000"));
        };
        measured = std::max(1.0, advance(scale) / advance(scaleFactor(WindowTextSize::normal)));
        measuredAt = scale;
    }
    return measured;
}

int width(Column column)
{
    int base = 0;
    switch (column) {
    case Column::model:
        return 0;
    case Column::wer:
    case Column::rtf:
    case Column::languages:
        base = 54;
        break;
    case Column::memory:
    case Column::size:
        base = 68;
        break;
    case Column::status:
        base = slotWidth;
        break;
    }
    return ceiling(base * growth());
}

std::array<Span, 7> spans(int rowWidth)
{
    std::array<Span, 7> result;
    int right = rowWidth - inset;
    for (int i = 6; i >= 1; --i) {
        const int w = width(static_cast<Column>(i));
        result[static_cast<std::size_t>(i)] = Span{right - w, w};
        right -= w + spacing;
    }
    result[0] = Span{inset, std::max(right - inset, 0)};
    return result;
}

QFont systemFont(double base, QFont::Weight weight, double tracking)
{
    return KitStyle::systemFont(TextScale{}.size(base), weight, tracking);
}

QFont monospacedFont(double base, QFont::Weight weight, double tracking)
{
    return KitStyle::monospacedFont(TextScale{}.size(base), weight, tracking);
}

QStringList wrap(const QString& text, const QFont& font, double width, bool keepWords)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(keepWords ? QTextOption::WordWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1.0));
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.push_back(QString());
    return lines;
}

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
}

int ceiling(double value)
{
    return static_cast<int>(std::ceil(value - 1e-6));
}

} // namespace ModelTableLayout

// ---- filter chips ----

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

FilterChip::Look FilterChip::look(bool selected)
{
    if (selected)
        return {toQColor(Neon::accent()), toQColor(Neon::accent()), toQColor(Neon::mid())};
    return {ModelTableLayout::white(0.04), toQColor(Neon::second(), 0.3), toQColor(Neon::muted())};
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
    const Look now = look(isSelectedNow());
    const QRectF area(rect());
    QPainterPath shape;
    shape.addRoundedRect(area, 3, 3);
    painter.fillPath(shape, now.fill);
    strokeInside(painter, area, 3, now.border);
    painter.setFont(titleFont());
    painter.setPen(now.title);
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus())
        ThemeStyle::drawFocusMark(painter, area, 3, isSelectedNow());
}

// ---- column titles ----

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
    return toQColor(m_model.state().sort == m_column ? Neon::accent() : Neon::muted());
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
        ThemeStyle::drawFocusMark(painter, QRectF(left - 2, 0, label + 4, height()), 2);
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

// ---- divider ----

Divider::Divider(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(Neon::second(), 0.25));
}

// ---- the slot's buttons ----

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

SlotButtonStyle::SlotButtonStyle(std::function<Color()> tint, int maximumWidth)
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
    painter->setPen(look(button->state & State_Sunken).text);
    for (const QString& line : lines) {
        const double x = rect.left() + (rect.width() - metrics.horizontalAdvance(line)) / 2;
        painter->drawText(QPointF(x, top + metrics.ascent()), line);
        top += metrics.lineSpacing();
    }
    painter->restore();
}

} // namespace orvane

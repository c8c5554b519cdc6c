#include "foundations/kit/KitLabel.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>

#include "foundations/kit/KitStyle.h"
#include "foundations/kit/WindowTheme.h"

namespace orvane {

namespace {

// A wrapping text asks for no more than this width when nothing constrains it.
constexpr int kPreferredWrapWidth = 360;

} // namespace

namespace {

KitLabel::ThemeColor ignoringTheme(std::function<QColor()> color)
{
    if (!color)
        return {};
    return [color = std::move(color)](Palette) { return color(); };
}

} // namespace

KitLabel::KitLabel(QString text, Style style, std::function<QColor()> color, QWidget* parent)
    : KitLabel(std::move(text), style, ignoringTheme(std::move(color)), parent)
{}

KitLabel::KitLabel(QString text, Style style, ThemeColor color, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_style(style), m_color(std::move(color))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void KitLabel::setText(QString text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    updateGeometry();
    update();
}

void KitLabel::setColor(std::function<QColor()> color)
{
    setColor(ignoringTheme(std::move(color)));
}

void KitLabel::setColor(ThemeColor color)
{
    m_color = std::move(color);
    update();
}

QColor KitLabel::color() const
{
    return m_color ? m_color(WindowTheme::themeOf(this)) : KitStyle::white93();
}

void KitLabel::setMaximumLines(int lines)
{
    m_maximumLines = std::max(lines, 0);
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(m_maximumLines == 1 ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    // Fixed at the height for the width it was given (see sizeHint()).
    policy.setVerticalPolicy(QSizePolicy::Fixed);
    policy.setHeightForWidth(m_maximumLines != 1);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void KitLabel::setTextScale(std::optional<double> fixed)
{
    m_scale.fixed = fixed;
    updateGeometry();
    update();
}

QFont KitLabel::textFont() const
{
    const int size = m_scale.size(m_style.base);
    return m_style.design == Design::monospaced ? KitStyle::monospacedFont(size, m_style.weight, m_style.tracking)
                                                : KitStyle::systemFont(size, m_style.weight, m_style.tracking);
}

std::vector<QString> KitLabel::lines(int width) const
{
    std::vector<QString> result;
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    const QFont font = textFont();
    for (const QString& paragraph : paragraphs) {
        if (paragraph.isEmpty()) {
            result.emplace_back();
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(width, 1));
            result.push_back(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    return result;
}

QSize KitLabel::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    double natural = 0;
    for (const QString& paragraph : m_text.split(QLatin1Char('\n')))
        natural = std::max(natural, metrics.horizontalAdvance(paragraph));
    if (m_maximumLines == 1)
        return {KitStyle::ceiling(natural), KitStyle::ceiling(metrics.height())};
    // Box layouts cap a fixed-height widget at its hinted height even when it reports a height for a
    // width: once laid out, the hint is the height for the width the label has, and a resize to another
    // width asks for a new layout (resizeEvent).
    const int width = std::min(KitStyle::ceiling(natural), kPreferredWrapWidth);
    return {width, heightForWidth(testAttribute(Qt::WA_Resized) ? this->width() : width)};
}

QSize KitLabel::minimumSizeHint() const
{
    if (m_maximumLines == 1)
        return sizeHint();
    return {0, KitStyle::ceiling(QFontMetricsF(textFont()).height())};
}

bool KitLabel::hasHeightForWidth() const
{
    return m_maximumLines != 1;
}

int KitLabel::heightForWidth(int width) const
{
    const QFontMetricsF metrics(textFont());
    if (m_maximumLines == 1)
        return KitStyle::ceiling(metrics.height());
    std::size_t count = std::max<std::size_t>(lines(width).size(), 1);
    if (m_maximumLines > 1)
        count = std::min<std::size_t>(count, static_cast<std::size_t>(m_maximumLines));
    return KitStyle::ceiling(static_cast<double>(count) * metrics.lineSpacing() - metrics.leading());
}

void KitLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_maximumLines != 1 && event->oldSize().width() != width() &&
        heightForWidth(event->oldSize().width()) != heightForWidth(width()))
        updateGeometry();
}

void KitLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color());
    const double width = static_cast<double>(this->width());
    if (m_maximumLines == 1) {
        const QString shown = metrics.horizontalAdvance(m_text) <= width + 0.5
                                  ? m_text
                                  : metrics.elidedText(m_text, Qt::ElideRight, width);
        painter.drawText(QPointF(0, (height() - metrics.height()) / 2 + metrics.ascent()), shown);
        return;
    }
    std::vector<QString> shown = lines(this->width());
    if (m_maximumLines > 1 && shown.size() > static_cast<std::size_t>(m_maximumLines)) {
        QString last;
        for (std::size_t i = static_cast<std::size_t>(m_maximumLines) - 1; i < shown.size(); ++i)
            last += shown[i];
        shown.resize(static_cast<std::size_t>(m_maximumLines));
        shown.back() = metrics.elidedText(last, Qt::ElideRight, width);
    }
    double baseline = metrics.ascent();
    for (const QString& line : shown) {
        painter.drawText(QPointF(0, baseline), line);
        baseline += metrics.lineSpacing();
    }
}

} // namespace orvane

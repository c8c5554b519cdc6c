#include "models/browser/ModelTableLayout.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QTextLayout>

#include "foundations/Prefs.h"
#include "foundations/kit/KitStyle.h"

namespace orvane {

namespace {

using Column = ModelTable::Column;

} // namespace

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

QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace ModelTableLayout

} // namespace orvane

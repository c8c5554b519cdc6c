#include "settings/frame/SettingsRail.h"
#include "foundations/kit/ThemeStyle.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include "foundations/Neon.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/WindowTheme.h"

namespace orvane {

namespace {
constexpr int kPadV = 4, kPadH = 7;
}

RailRow::RailRow(RailSection section, QWidget* parent) : QAbstractButton(parent), m_section(section)
{
    setObjectName(QStringLiteral("rail.%1").arg(QString::fromUtf8(section.id.data(), int(section.id.size()))));
    setText(QString::fromUtf8(section.label.data(), int(section.label.size())));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void RailRow::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    updateGeometry();
    update();
}

QFont RailRow::labelFont() const
{
    return KitStyle::monospacedFont(m_scale.size(8.5), m_active ? QFont::Bold : QFont::Medium, 0.4);
}

QSize RailRow::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 * kPadH,
            static_cast<int>(std::ceil(metrics.height())) + 2 * kPadV};
}

QSize RailRow::minimumSizeHint() const
{
    // A label wider than the rail is shortened, not allowed to widen it.
    return {2 * kPadH, sizeHint().height()};
}

void RailRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Palette theme = WindowTheme::themeOf(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = toQColor(Neon::accent(theme));
    const QRectF area(rect());
    if (m_active) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQColor(Neon::accent(theme), 0.10));
        painter.drawRoundedRect(area, 4, 4);
    }
    // The bar over the leading edge: 2 points in the accent when active, 1 point at 0.35 otherwise.
    painter.fillRect(QRectF(0, 0, m_active ? 2 : 1, area.height()),
                     m_active ? accent : toQColor(Neon::accent(theme), 0.35));

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(m_active ? accent : toQColor(Neon::muted(theme)));
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, area.width() - 2 * kPadH);
    painter.drawText(QPointF(kPadH, (area.height() - metrics.height()) / 2 + metrics.ascent()), shown);
    if (hasFocus())
        ThemeStyle::drawFocusMark(painter, area, 4, false, theme);
}

SettingsRail::SettingsRail(std::function<void(const std::string& id)> onSelect, QWidget* parent)
    : QWidget(parent), m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("settingsRail"));
    setFixedWidth(width);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 30, 0, 0);
    m_column->setSpacing(2);
    m_column->addStretch(1);
}

void SettingsRail::setSections(const std::vector<RailSection>& sections, const std::string& active)
{
    if (sections != m_sections) {
        for (RailRow* row : m_rows)
            delete row;
        m_rows.clear();
        m_sections = sections;
        int index = 0;
        for (const RailSection& section : sections) {
            auto* row = new RailRow(section, this);
            QObject::connect(row, &QAbstractButton::clicked, this,
                             [this, id = std::string(section.id)] { m_onSelect(id); });
            m_column->insertWidget(index++, row);
            m_rows.push_back(row);
        }
    }
    for (RailRow* row : m_rows)
        row->setActive(row->section().id == active);
}

std::string SettingsRail::marked() const
{
    for (const RailRow* row : m_rows)
        if (row->isActive())
            return std::string(row->section().id);
    return {};
}

} // namespace orvane

#include "settings/frame/ConsoleStrip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "foundations/Neon.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/WindowTheme.h"
#include "platform/Text.h"

namespace orvane {

namespace {

using Design = KitLabel::Design;

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

ConsoleStrip::ConsoleStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("consoleStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(10);
    const auto divider = [this] {
        auto* bar = new QWidget(this);
        bar->setFixedSize(1, 18);
        bar->setObjectName(QStringLiteral("stripDivider"));
        return bar;
    };
    row->addWidget(cell("DICTATIONS", m_dictations), 0, Qt::AlignVCenter);
    row->addWidget(divider(), 0, Qt::AlignVCenter);
    row->addWidget(cell("MEDIAN LATENCY", m_median), 0, Qt::AlignVCenter);
    row->addWidget(divider(), 0, Qt::AlignVCenter);
    // The input's cell takes the flexible space; a long name is shortened there.
    row->addWidget(cell("INPUT", m_input), 1, Qt::AlignVCenter);
    m_input->setMinimumWidth(1);
    row->addWidget(cell("PERMISSIONS", m_permissions), 0, Qt::AlignVCenter);
}

QWidget* ConsoleStrip::cell(const char* label, KitLabel*& value)
{
    auto* cell = new QWidget(this);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(new KitLabel(
        QString::fromLatin1(label), {8, QFont::DemiBold, Design::monospaced, 1.1},
        [](Palette theme) { return toQColor(Neon::muted(theme), 0.75); }, cell));
    value = new KitLabel(
        {}, {11, QFont::DemiBold, Design::monospaced}, [](Palette theme) { return toQColor(Neon::accent(theme)); },
        cell);
    column->addWidget(value);
    return cell;
}

void ConsoleStrip::setValues(const Values& values)
{
    m_dictations->setText(text(values.dictations));
    m_median->setText(text(values.medianLatency));
    m_input->setText(text(platform::Text::upper(values.input)));
    m_permissions->setText(QString::number(values.permissionCount) + QStringLiteral("/3"));
}

void ConsoleStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Palette theme = WindowTheme::themeOf(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(toQColor(Neon::second(theme), 0.25), 1));
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.35f));
    painter.drawRoundedRect(plate, 3.5, 3.5);
    // The dividers: 1 x 18 bars in the second colour at 0.25.
    for (const QWidget* bar : findChildren<QWidget*>(QStringLiteral("stripDivider")))
        painter.fillRect(bar->geometry(), toQColor(Neon::second(theme), 0.25));
}

} // namespace orvane

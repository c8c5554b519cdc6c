#include "settings/controls/PathLabel.h"

#include <algorithm>

#include <QFontMetrics>

#include "foundations/kit/KitStyle.h"
#include "foundations/kit/WindowTheme.h"
#include "settings/controls/SettingsControls.h"

namespace orvane {

namespace {
using SettingsControls::windowScale;
} // namespace

PathLabel::PathLabel(std::string path, double base, QColor color, Selection selection, QWidget* parent)
    : QLabel(parent), m_path(QString::fromStdString(path))
{
    setFont(KitStyle::monospacedFont(windowScale().size(base)));
    QPalette shades = palette();
    shades.setColor(QPalette::WindowText, color);
    setPalette(shades);
    setToolTip(WindowTheme::plainToolTip(m_path));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    if (selection == Selection::selectable)
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    shorten();
}

QSize PathLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_path), metrics.height()};
}

QSize PathLabel::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).height()};
}

void PathLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    shorten();
}

void PathLabel::shorten()
{
    const QString shown = QFontMetrics(font()).elidedText(m_path, Qt::ElideMiddle, std::max(width(), 0));
    if (text() != shown)
        setText(shown);
}

} // namespace orvane

#include "settings/controls/PathLabel.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>

#include "foundations/kit/KitStyle.h"
#include "foundations/kit/WindowTheme.h"
#include "settings/controls/SettingsControls.h"

namespace orvane {

namespace {
using SettingsControls::windowScale;
} // namespace

PathLabel::PathLabel(std::string path, double base, QColor color, Selection selection, QWidget* parent)
    : PathLabel(std::move(path), base, ThemeColor([color](Palette) { return color; }), selection, parent)
{}

PathLabel::PathLabel(std::string path, double base, ThemeColor color, Selection selection, QWidget* parent)
    : QLabel(parent), m_path(QString::fromStdString(path)), m_color(std::move(color))
{
    setFont(KitStyle::monospacedFont(windowScale().size(base)));
    takeColor();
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

void PathLabel::takeColor()
{
    const QColor color = m_color(WindowTheme::themeOf(this));
    if (palette().color(QPalette::WindowText) == color)
        return;
    QPalette shades = palette();
    shades.setColor(QPalette::WindowText, color);
    setPalette(shades);
}

bool PathLabel::event(QEvent* event)
{
    // Polished as it first shows, in the window whose theme it takes.
    if (event->type() == QEvent::Polish)
        takeColor();
    return QLabel::event(event);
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

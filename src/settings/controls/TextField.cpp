#include "settings/controls/TextField.h"

#include <QPainter>

#include "foundations/Neon.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/WindowTheme.h"
#include "settings/controls/SettingsControls.h"

namespace orvane {

namespace {
using SettingsControls::windowScale;
} // namespace

TextField::TextField(const std::string& placeholder, Binding<std::string> value, Look look, QWidget* parent)
    : QLineEdit(parent), m_value(std::move(value)), m_look(look)
{
    setFrame(false);
    setPlaceholderText(QString::fromStdString(placeholder));
    setFont(KitStyle::monospacedFont(windowScale().size(11)));
    if (m_look == Look::boxed)
        setTextMargins(8, 5, 8, 5);
    QPalette shades = WindowTheme::palette(WindowTheme::themeOf(this));
    shades.setColor(QPalette::Base, Qt::transparent);
    setPalette(shades);
    setAttribute(Qt::WA_TranslucentBackground);
    refresh();
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { m_value.set(text.toStdString()); });
}

void TextField::refresh()
{
    const QString bound = QString::fromStdString(m_value.get());
    if (text() != bound)
        setText(bound);
}

void TextField::paintEvent(QPaintEvent* event)
{
    if (m_look == Look::boxed) {
        QPainter painter(this);
        const Palette theme = WindowTheme::themeOf(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(toQColor(Neon::second(theme), 0.3), 1));
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.45f));
        painter.drawRoundedRect(box, 3.5, 3.5);
    }
    QLineEdit::paintEvent(event);
}

} // namespace orvane

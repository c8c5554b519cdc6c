#include "settings/controls/SettingsControls.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

#include "foundations/Neon.h"
#include "foundations/kit/KitSymbols.h"
#include "foundations/kit/NeonButtonStyle.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/WindowTheme.h"

namespace orvane {

namespace {

TextScale windowScale()
{
    return {};
}

} // namespace

QPalette SettingsControls::darkPalette(QPalette)
{
    return WindowTheme::palette();
}

namespace {
using SettingsControls::darkPalette;
} // namespace

CheckSwitch::CheckSwitch(const std::string& title, Binding<bool> value, QWidget* parent)
    : QCheckBox(QString::fromStdString(title), parent), m_value(std::move(value))
{
    setFont(KitStyle::systemFont(windowScale().size(12)));
    // The window's style draws the box; the title is a little dimmer than the window's text.
    QPalette shades = darkPalette(palette());
    shades.setColor(QPalette::WindowText, KitStyle::white93(0.9));
    shades.setColor(QPalette::ButtonText, KitStyle::white93(0.9));
    setPalette(shades);
    refresh();
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        m_value.set(checked);
        refresh();
    });
}

void CheckSwitch::refresh()
{
    const bool now = m_value.get();
    if (isChecked() != now)
        setChecked(now);
}

MenuPicker::MenuPicker(std::vector<Choice> choices, std::function<std::string(std::int64_t)> title,
                       Binding<std::int64_t> value, int width, QWidget* parent)
    : QComboBox(parent), m_choices(std::move(choices)), m_title(std::move(title)), m_value(std::move(value))
{
    setFont(KitStyle::systemFont(windowScale().size(12)));
    setPalette(darkPalette(palette()));
    refresh();
    // At least wide enough for its longest title at the text size now.
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFixedWidth(std::max(width, sizeHint().width()));
    connect(this, &QComboBox::activated, this, &MenuPicker::picked);
}

void MenuPicker::refresh()
{
    const std::int64_t bound = m_value.get();
    std::vector<std::int64_t> listed;
    for (const auto& choice : m_choices)
        listed.push_back(choice.value);
    const bool extra = std::find(listed.begin(), listed.end(), bound) == listed.end();
    if (extra)
        listed.push_back(bound);
    m_filling = true;
    if (listed != m_listed) {
        clear();
        for (const auto& choice : m_choices)
            addItem(QString::fromStdString(choice.title));
        if (extra)
            addItem(QString::fromStdString(m_title ? m_title(bound) : std::to_string(bound)));
        m_listed = std::move(listed);
    }
    const auto at = std::find(m_listed.begin(), m_listed.end(), bound);
    setCurrentIndex(static_cast<int>(at - m_listed.begin()));
    m_filling = false;
}

std::vector<std::string> MenuPicker::titles() const
{
    std::vector<std::string> shown;
    for (int i = 0; i < count(); ++i)
        shown.push_back(itemText(i).toStdString());
    return shown;
}

void MenuPicker::picked(int index)
{
    if (m_filling || index < 0 || static_cast<std::size_t>(index) >= m_listed.size())
        return;
    m_value.set(m_listed[static_cast<std::size_t>(index)]);
    refresh();
}

TextField::TextField(const std::string& placeholder, Binding<std::string> value, Look look, QWidget* parent)
    : QLineEdit(parent), m_value(std::move(value)), m_look(look)
{
    setFrame(false);
    setPlaceholderText(QString::fromStdString(placeholder));
    setFont(KitStyle::monospacedFont(windowScale().size(11)));
    if (m_look == Look::boxed)
        setTextMargins(8, 5, 8, 5);
    QPalette shades = darkPalette(palette());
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
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(toQColor(Neon::second(), 0.3), 1));
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.45f));
        painter.drawRoundedRect(box, 3.5, 3.5);
    }
    QLineEdit::paintEvent(event);
}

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

namespace {

// An arrow pointing right, centred on (0, 0), for a symbol size: a shaft and an open head.
QPainterPath arrowRight(double size)
{
    const double w = 0.8 * size, h = 0.62 * size, line = 0.13 * size;
    QPainterPath path;
    path.moveTo(-w / 2, 0);
    path.lineTo(w / 2, 0);
    path.moveTo(w / 2 - h / 2, -h / 2);
    path.lineTo(w / 2, 0);
    path.lineTo(w / 2 - h / 2, h / 2);
    QPainterPathStroker stroker;
    stroker.setWidth(line);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified();
}

} // namespace

ArrowGlyph::ArrowGlyph(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ArrowGlyph::sizeHint() const
{
    const int size = windowScale().size(9);
    return {static_cast<int>(std::ceil(0.9 * size)) + 1, size};
}

void ArrowGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.fillPath(arrowRight(windowScale().size(9)), toQColor(Neon::muted()));
}

namespace {

constexpr int kSymbolGap = 6;

const NeonButtonStyle* neonStyle(const QWidget* widget)
{
    return dynamic_cast<const NeonButtonStyle*>(widget->style());
}

QFont titleFontOf(const QWidget* widget)
{
    if (const auto* neon = neonStyle(widget))
        return neon->font();
    return widget->font();
}

double symbolSizeOf(const QWidget* widget)
{
    return QFontMetricsF(titleFontOf(widget)).height() * 0.8;
}

} // namespace

SymbolButton::SymbolButton(std::string symbol, const QString& title, QWidget* parent)
    : QPushButton(title, parent), m_symbol(std::move(symbol))
{}

QSize SymbolButton::sizeHint() const
{
    const QFontMetricsF metrics(titleFontOf(this));
    const QSizeF symbol = KitSymbols::size(m_symbol, symbolSizeOf(this));
    const double width = symbol.width() + kSymbolGap + metrics.horizontalAdvance(text().toUpper()) + 20;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height())) + 10};
}

QSize SymbolButton::minimumSizeHint() const
{
    return sizeHint();
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);

    const bool pressed = isDown();
    const QColor ink = neonStyle(this) ? neonStyle(this)->look(pressed).text : palette().color(QPalette::ButtonText);
    const QFont font = titleFontOf(this);
    const QFontMetricsF metrics(font);
    const QString title = text().toUpper();
    const QSizeF symbol = KitSymbols::size(m_symbol, symbolSizeOf(this));
    const double content = symbol.width() + kSymbolGap + metrics.horizontalAdvance(title);
    const double left = (width() - content) / 2;
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    painter.save();
    painter.translate(left + symbol.width() / 2, height() / 2.0);
    painter.fillPath(KitSymbols::path(m_symbol, symbolSizeOf(this)), ink);
    painter.restore();
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QPointF(left + symbol.width() + kSymbolGap, (height() - metrics.height()) / 2 + metrics.ascent()),
                     title);
}

} // namespace orvane

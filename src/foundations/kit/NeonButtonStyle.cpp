#include "foundations/kit/NeonButtonStyle.h"

#include <cmath>

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionButton>

#include "foundations/Neon.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/WindowTheme.h"

namespace orvane {

namespace {

constexpr double kRadius = 4;
constexpr int kSideMargin = 10, kEdgeMargin = 5;
constexpr double kDisabledOpacity = 0.45;

// The title as drawn: mnemonic markers removed ("&&" stays one "&"), upper-cased.
QString shownTitle(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain.toUpper();
}

} // namespace

NeonButtonStyle::NeonButtonStyle(std::function<Color()> tint, std::optional<double> fixedScale) : m_scale{fixedScale}
{
    if (tint)
        m_tint = [tint = std::move(tint)](Palette) { return tint(); };
}

NeonButtonStyle::NeonButtonStyle(std::function<Color(Palette)> tint, std::optional<double> fixedScale)
    : m_tint(std::move(tint)), m_scale{fixedScale}
{}

NeonButtonStyle* NeonButtonStyle::accent()
{
    static QPointer<NeonButtonStyle> shared;
    if (!shared) {
        shared = new NeonButtonStyle([](Palette theme) { return Neon::accent(theme); });
        shared->setParent(qApp);
    }
    return shared;
}

Color NeonButtonStyle::tint() const
{
    return tint(Neon::palette());
}

Color NeonButtonStyle::tint(Palette theme) const
{
    return m_tint ? m_tint(theme) : Color{};
}

QFont NeonButtonStyle::font() const
{
    return font(m_scale);
}

QFont NeonButtonStyle::font(const TextScale& scale)
{
    return KitStyle::monospacedFont(scale.size(10.5), QFont::DemiBold, 0.7);
}

NeonButtonStyle::Look NeonButtonStyle::look(bool pressed) const
{
    return look(tint(), pressed);
}

NeonButtonStyle::Look NeonButtonStyle::look(const Color& tint, bool pressed)
{
    return {pressed ? QColor(Qt::black) : toQColor(tint), toQColor(tint, pressed ? 0.9 : 0.1), toQColor(tint, 0.55)};
}

void NeonButtonStyle::apply(QWidget* root)
{
    if (!root)
        return;
    if (!parent())
        setParent(root);
    QList<QPushButton*> buttons = root->findChildren<QPushButton*>();
    if (auto* self = qobject_cast<QPushButton*>(root))
        buttons.prepend(self);
    for (QPushButton* button : buttons)
        if (!button->testAttribute(Qt::WA_SetStyle) || dynamic_cast<ThemeStyle*>(button->style()))
            button->setStyle(this);
}

void NeonButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const Palette theme = WindowTheme::themeOf(widget);
    paintButton(*painter, *button, look(tint(theme), button->state & State_Sunken), font(), theme);
}

void NeonButtonStyle::paintButton(QPainter& painter, const QStyleOptionButton& button, const Look& look,
                                  const QFont& font, Palette theme)
{
    const QRectF rect(button.rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!(button.state & State_Enabled))
        painter.setOpacity(kDisabledOpacity);
    QPainterPath shape;
    shape.addRoundedRect(rect, kRadius, kRadius);
    painter.fillPath(shape, look.fill);
    painter.setPen(QPen(look.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    painter.setFont(font);
    painter.setPen(look.text);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, shownTitle(button.text));
    if (button.state & State_HasFocus)
        ThemeStyle::drawFocusMark(painter, rect, kRadius, false, theme);
    painter.restore();
}

QSize NeonButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                        const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !button)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    return buttonSize(*button, font());
}

QSize NeonButtonStyle::buttonSize(const QStyleOptionButton& button, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(shownTitle(button.text));
    return {static_cast<int>(std::ceil(width)) + 2 * kSideMargin,
            static_cast<int>(std::ceil(metrics.height())) + 2 * kEdgeMargin};
}

} // namespace orvane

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

NeonButtonStyle::NeonButtonStyle(std::function<Color()> tint, std::optional<double> fixedScale)
    : m_tint(std::move(tint)), m_scale{fixedScale}
{}

NeonButtonStyle* NeonButtonStyle::accent()
{
    static QPointer<NeonButtonStyle> shared;
    if (!shared) {
        shared = new NeonButtonStyle([] { return Neon::accent(); });
        shared->setParent(qApp);
    }
    return shared;
}

Color NeonButtonStyle::tint() const
{
    return m_tint ? m_tint() : Color{};
}

QFont NeonButtonStyle::font() const
{
    return KitStyle::monospacedFont(m_scale.size(10.5), QFont::DemiBold, 0.7);
}

NeonButtonStyle::Look NeonButtonStyle::look(bool pressed) const
{
    const Color t = tint();
    return {pressed ? QColor(Qt::black) : toQColor(t), toQColor(t, pressed ? 0.9 : 0.1), toQColor(t, 0.55)};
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
    const Look now = look(button->state & State_Sunken);
    const QRectF rect(button->rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!(button->state & State_Enabled))
        painter->setOpacity(kDisabledOpacity);
    QPainterPath shape;
    shape.addRoundedRect(rect, kRadius, kRadius);
    painter->fillPath(shape, now.fill);
    painter->setPen(QPen(now.border, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    painter->setFont(font());
    painter->setPen(now.text);
    painter->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, shownTitle(button->text));
    if (button->state & State_HasFocus)
        ThemeStyle::drawFocusMark(*painter, rect, kRadius);
    painter->restore();
}

QSize NeonButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                        const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !button)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const QFontMetricsF metrics(font());
    const double width = metrics.horizontalAdvance(shownTitle(button->text));
    return {static_cast<int>(std::ceil(width)) + 2 * kSideMargin,
            static_cast<int>(std::ceil(metrics.height())) + 2 * kEdgeMargin};
}

} // namespace orvane

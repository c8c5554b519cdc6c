#include "foundations/kit/ThemeStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

#include "foundations/Neon.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/NeonButtonStyle.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/WindowTheme.h"

namespace orvane {

namespace {

constexpr double kFocusWidth = 1.5;
constexpr double kDisabledOpacity = 0.45;
constexpr char kLookProperty[] = "orvaneButtonLook";
constexpr char kScaleProperty[] = "orvaneButtonScale";

TextScale scaleOf(const QWidget* widget)
{
    const QVariant fixed = widget ? widget->property(kScaleProperty) : QVariant();
    return {fixed.isValid() ? std::optional<double>(fixed.toDouble()) : std::nullopt};
}

Color tintOf(ThemeStyle::ButtonLook look, Palette theme)
{
    return look == ThemeStyle::ButtonLook::neonSecond ? Neon::second(theme) : Neon::accent(theme);
}

} // namespace

// Fusion draws the same on every desktop and takes its colours from the palette.
ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

ThemeStyle* ThemeStyle::shared()
{
    static QPointer<ThemeStyle> style;
    if (!style) {
        style = new ThemeStyle;
        style->setParent(qApp);
    }
    return style;
}

void ThemeStyle::setButtonLook(QPushButton* button, ButtonLook look, std::optional<double> fixedScale)
{
    if (!button)
        return;
    button->setProperty(kLookProperty, static_cast<int>(look));
    button->setProperty(kScaleProperty, fixedScale ? QVariant(*fixedScale) : QVariant());
    if (!dynamic_cast<ThemeStyle*>(button->style())) {
        ThemeStyle* style = WindowTheme::styleOf(button->window());
        button->setStyle(style ? style : shared());
    }
    button->updateGeometry();
    button->update();
}

void ThemeStyle::setButtonLooks(QWidget* root, ButtonLook look, std::optional<double> fixedScale)
{
    if (!root)
        return;
    QList<QPushButton*> buttons = root->findChildren<QPushButton*>();
    if (auto* self = qobject_cast<QPushButton*>(root))
        buttons.prepend(self);
    for (QPushButton* button : buttons) {
        const bool ownStyle = button->testAttribute(Qt::WA_SetStyle) && !dynamic_cast<ThemeStyle*>(button->style());
        if (!ownStyle && !button->property(kLookProperty).isValid())
            setButtonLook(button, look, fixedScale);
    }
}

ThemeStyle::ButtonLook ThemeStyle::buttonLook(const QWidget* widget)
{
    const QVariant look = widget ? widget->property(kLookProperty) : QVariant();
    return look.isValid() ? static_cast<ButtonLook>(look.toInt()) : ButtonLook::standard;
}

std::optional<NeonButtonStyle::Look> ThemeStyle::neonLook(const QWidget* button, bool pressed)
{
    const ButtonLook look = buttonLook(button);
    if (look == ButtonLook::standard)
        return std::nullopt;
    return NeonButtonStyle::look(tintOf(look, WindowTheme::themeOf(button)), pressed);
}

std::optional<QFont> ThemeStyle::neonFont(const QWidget* button)
{
    if (buttonLook(button) == ButtonLook::standard)
        return std::nullopt;
    return NeonButtonStyle::font(scaleOf(button));
}

void ThemeStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    const ButtonLook look = buttonLook(widget);
    if (element != CE_PushButton || !button || look == ButtonLook::standard) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    NeonButtonStyle::paintButton(*painter, *button, *neonLook(widget, button->state & State_Sunken), *neonFont(widget),
                                 WindowTheme::themeOf(widget));
}

QSize ThemeStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !button || buttonLook(widget) == ButtonLook::standard)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    return NeonButtonStyle::buttonSize(*button, *neonFont(widget));
}

void ThemeStyle::drawFocusMark(QPainter& painter, const QRectF& rect, double radius, bool onAccent, Palette theme)
{
    painter.save();
    painter.resetTransform();
    painter.setOpacity(1);
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(onAccent ? KitStyle::white93() : toQColor(Neon::accent(theme), 0.95), kFocusWidth));
    painter.setBrush(Qt::NoBrush);
    const double inset = kFocusWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox && (option->state & State_HasFocus))
        drawFocusMark(*painter, QRectF(option->rect), 3, false, WindowTheme::themeOf(widget));
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (element == PE_FrameFocusRect) {
        drawFocusMark(*painter, QRectF(option->rect), 3, false, WindowTheme::themeOf(widget));
        return;
    }
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const bool on = option->state & State_On, partly = option->state & State_NoChange;
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const Palette theme = WindowTheme::themeOf(widget);
    const QColor accent = toQColor(Neon::accent(theme));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!(option->state & State_Enabled))
        painter->setOpacity(kDisabledOpacity);
    painter->setPen(QPen(on || partly ? accent : KitStyle::white93(0.55), 1));
    painter->setBrush(on || partly ? toQColor(Neon::accent(theme), 0.22) : QColor::fromRgbF(0, 0, 0, 0.35f));
    painter->drawRoundedRect(box, 3, 3);
    if (on) {
        QPainterPath tick;
        tick.moveTo(box.left() + 0.24 * box.width(), box.top() + 0.52 * box.height());
        tick.lineTo(box.left() + 0.43 * box.width(), box.top() + 0.70 * box.height());
        tick.lineTo(box.left() + 0.77 * box.width(), box.top() + 0.30 * box.height());
        painter->setPen(QPen(accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    } else if (partly) {
        painter->fillRect(QRectF(box.left() + 3, box.center().y() - 1, box.width() - 6, 2), accent);
    }
    painter->restore();
}

} // namespace orvane

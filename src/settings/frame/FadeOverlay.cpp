#include "settings/frame/FadeOverlay.h"

#include <QPainter>
#include <QVariantAnimation>

#include "foundations/kit/KitStyle.h"

namespace orvane {

namespace {

constexpr int kFadeMs = 160; // the cross-fade of a rebuilt column

} // namespace

FadeOverlay::FadeOverlay(QPixmap picture, QWidget* parent) : QWidget(parent), m_picture(std::move(picture))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* fade = new QVariantAnimation(this);
    fade->setObjectName(QStringLiteral("columnFade"));
    fade->setDuration(kFadeMs);
    fade->setEasingCurve(KitStyle::easeInOut());
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
    QObject::connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
    fade->start();
}

void FadeOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.drawPixmap(0, 0, m_picture);
}

} // namespace orvane

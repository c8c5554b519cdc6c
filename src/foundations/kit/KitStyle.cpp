#include "foundations/kit/KitStyle.h"

#include <algorithm>
#include <cmath>

#include <QWidget>

#include "foundations/Prefs.h"

namespace orvane {

double TextScale::factor() const
{
    return fixed ? *fixed : Type::scale();
}

int TextScale::size(double base) const
{
    return KitStyle::textSize(base, factor());
}

namespace KitStyle {

namespace {

QFont sized(const char* family, QFont::StyleHint hint, int pixelSize, QFont::Weight weight, double tracking)
{
    QFont font{QString::fromLatin1(family)};
    font.setStyleHint(hint);
    font.setPixelSize(std::max(pixelSize, 1));
    font.setWeight(weight);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

} // namespace

int textSize(double base, double factor)
{
    const double size = std::round(base * factor); // std::round rounds halves away from zero
    return std::isfinite(size) ? std::max(static_cast<int>(std::min(size, 10000.0)), 1) : 1;
}

QFont systemFont(int pixelSize, QFont::Weight weight, double tracking)
{
    return sized("DejaVu Sans", QFont::SansSerif, pixelSize, weight, tracking);
}

QFont monospacedFont(int pixelSize, QFont::Weight weight, double tracking)
{
    return sized("DejaVu Sans Mono", QFont::Monospace, pixelSize, weight, tracking);
}

QColor white93(double opacity)
{
    return QColor::fromRgbF(0.93f, 0.93f, 0.93f, static_cast<float>(opacity));
}

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
}

int ceiling(double value)
{
    return static_cast<int>(std::ceil(value - 1e-6));
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    const float k = static_cast<float>(std::clamp(t, 0.0, 1.0));
    auto lerp = [k](float x, float y) { return x + k * (y - x); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

void refresh(QWidget* root)
{
    if (!root)
        return;
    for (QWidget* widget : root->findChildren<QWidget*>())
        widget->updateGeometry();
    root->updateGeometry();
    root->update();
}

} // namespace KitStyle

} // namespace orvane

#pragma once

#include <functional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace orvane {

// Glows and shadows as blurred alpha masks of a shape. A shadow of blur radius r (as the design gives
// radii) is a Gaussian of standard deviation r / 2, approximated by three box blurs in each direction.
namespace Glow {

inline double sigmaForRadius(double radius)
{
    return radius / 2;
}

// How far (in the same unit as the radius) a glow of this radius reaches beyond its shape.
inline double reach(double radius)
{
    return 3 * sigmaForRadius(radius) + 1;
}

// Blurs a width x height alpha mask in place; sigma is in pixels. Outside the mask counts as transparent.
void blurAlpha(std::vector<float>& alpha, int width, int height, double sigma);

// The premultiplied image of `color` whose alpha is the colour's own alpha times `alpha` (0 ... 1 each).
QImage colorize(const std::vector<float>& alpha, int width, int height, const QColor& color, double pixelRatio);

// The alpha channel of a premultiplied ARGB image, 0 ... 1 per pixel.
std::vector<float> alphaOf(const QImage& image);

// Paints what `draw` paints, with a shadow in `color` of the given blur radius and no offset beneath it.
// `bounds` (in the painter's coordinates) must hold everything `draw` paints; the drawing goes through
// a layer at the painter's resolution, so the shadow sits beneath the whole drawing.
void paintWithShadow(QPainter& painter, const QRectF& bounds, double radius, const QColor& color,
                     const std::function<void(QPainter&)>& draw);

// The shadow alone of what `draw` paints inside `bounds`, rendered at `resolution` pixels per unit (a
// glow is blurred, so half the painter's resolution shows the same at a quarter of the cost); a null
// image when the bounds are empty. Views that paint a shadow where the drawing itself cannot go keep it
// and draw it with painter.drawImage(shadowTarget(...), image).
QImage shadowImage(const QRectF& bounds, double radius, const QColor& color, double resolution,
                   const std::function<void(QPainter&)>& draw);
// Where that image goes, in the coordinates of `bounds`: bounds grown by reach(radius).
QRectF shadowTarget(const QRectF& bounds, double radius, const QImage& shadow, double resolution);

// The number of device pixels per unit of the painter's coordinates (device pixel ratio times scale).
double resolution(const QPainter& painter);

} // namespace Glow

} // namespace orvane

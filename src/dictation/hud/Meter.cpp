#include "dictation/hud/Meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QImage>
#include <QPainter>

#include "foundations/Neon.h"
#include "foundations/kit/Glow.h"

namespace orvane {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double innerGlowRadius = 4; // Neon::second at 0.5
constexpr double outerGlowRadius = 9; // Neon::third at 0.3, around the meter and its inner glow

// The fixed constants of one strand.
struct Strand {
    double t, speed, offset, amplitude, bias, f2, pA, g, pB, oB;
};

Strand strandConstants(int j, double phase, double height)
{
    const double t = j / 10.0;
    const double noise = std::sin(12.9898 * j + 4.1414) * 43758.5453;
    const double r = noise - std::floor(noise);
    return {t,
            0.95 + 0.9 * r,
            1.1 * t + 2.4 * r,
            height * (0.3 + 0.14 * r),
            (r - 0.5) * 0.25,
            0.7 + 0.7 * r,
            phase * (0.75 + 0.6 * r),
            t + 0.5,
            phase * (1.6 + 1.4 * r),
            3.2 * t};
}

struct DevicePoint {
    double x, y;
};

struct Rgb {
    float r, g, b;
};

// Each quadratic piece of a strand is drawn as this many straight segments.
constexpr int curveSegments = 2;
// Rows of the half-resolution glow drawn at once (see the end of Meter::paint).
constexpr int glowBand = 40;
// Room around the meter's frame for the strokes' width and round ends, in points.
constexpr double strokeMargin = 2;

int channel(float value)
{
    return static_cast<int>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// x * a / 255 for the four 8-bit channels of a pixel at once, rounded.
inline QRgb byteMul(QRgb x, unsigned a)
{
    unsigned t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// Premultiplied 8-bit pixels in device resolution (the image drawn at the end), painted "source over".
struct Layer {
    void reset(QImage& image, int w, int h, double ratio)
    {
        width = std::max(w, 1);
        height = std::max(h, 1);
        if (image.width() != width || image.height() != height)
            image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        bits = reinterpret_cast<QRgb*>(image.bits());
        stride = static_cast<std::size_t>(image.bytesPerLine() / 4);
    }

    // An opaque colour (0 ... 255 per channel) at `alpha` (0 ... 1) over the pixel.
    void blend(int x, int y, QRgb color, float alpha)
    {
        const unsigned a = static_cast<unsigned>(alpha * 255.0f + 0.5f);
        if (a == 0)
            return;
        QRgb& pixel = bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)];
        pixel = byteMul(color, a) + byteMul(pixel, 255 - a);
    }

    // An axis-aligned rectangle in one colour, each pixel covered by the share of its area inside.
    void fillRect(DevicePoint from, DevicePoint to, QRgb color, float opacity)
    {
        const int x0 = std::max(0, static_cast<int>(std::floor(from.x)));
        const int x1 = std::min(width, static_cast<int>(std::ceil(to.x)));
        const int y0 = std::max(0, static_cast<int>(std::floor(from.y)));
        const int y1 = std::min(height, static_cast<int>(std::ceil(to.y)));
        for (int y = y0; y < y1; ++y) {
            const double cy = std::min(to.y, y + 1.0) - std::max(from.y, static_cast<double>(y));
            for (int x = x0; x < x1; ++x) {
                const double cx = std::min(to.x, x + 1.0) - std::max(from.x, static_cast<double>(x));
                blend(x, y, color, static_cast<float>(cx * cy) * opacity);
            }
        }
    }

    // A line through points of increasing x, of the given half width with round ends, in the paint of
    // its pixel's column, at `opacity`. Column by column: the line's height and slope there give each
    // pixel's distance from it, and the coverage is a one-pixel ramp at the edge.
    void strokeStrand(const std::vector<DevicePoint>& line, double half, const std::vector<QRgb>& paint, float opacity)
    {
        if (line.size() < 2)
            return;
        const DevicePoint& first = line.front();
        const DevicePoint& last = line.back();
        const double edge = half + 0.5;
        auto cover = [&](int x, int y, double distance) {
            if (y < 0 || y >= height || distance >= edge)
                return;
            blend(x, y, paint[static_cast<std::size_t>(x)],
                  static_cast<float>(std::min(edge - distance, 1.0)) * opacity);
        };
        auto cap = [&](int x, const DevicePoint& end) {
            const double dx = x + 0.5 - end.x;
            const double reach = std::sqrt(std::max(edge * edge - dx * dx, 0.0));
            for (int y = static_cast<int>(std::floor(end.y - reach)); y <= static_cast<int>(end.y + reach); ++y) {
                const double dy = y + 0.5 - end.y;
                cover(x, y, std::sqrt(dx * dx + dy * dy));
            }
        };
        std::size_t segment = 0;
        const int x0 = std::max(0, static_cast<int>(std::floor(first.x - edge)));
        const int x1 = std::min(width - 1, static_cast<int>(std::ceil(last.x + edge)));
        for (int x = x0; x <= x1; ++x) {
            const double cx = x + 0.5;
            if (cx < first.x) {
                cap(x, first);
                continue;
            }
            if (cx > last.x) {
                cap(x, last);
                continue;
            }
            while (segment + 2 < line.size() && line[segment + 1].x < cx)
                ++segment;
            const DevicePoint& p = line[segment];
            const DevicePoint& q = line[segment + 1];
            const double run = q.x - p.x;
            const double slope = run > 1e-9 ? (q.y - p.y) / run : 0.0;
            const double y = p.y + slope * (cx - p.x);
            const double stretch = std::sqrt(1 + slope * slope); // vertical distance per perpendicular distance
            const double reach = edge * stretch;
            const int top = std::max(0, static_cast<int>(std::floor(y - reach)));
            const int bottom = std::min(height - 1, static_cast<int>(y + reach));
            const float centre = static_cast<float>(y), across = static_cast<float>(1 / stretch);
            const float rim = static_cast<float>(edge), scale = opacity * 255.0f;
            const QRgb color = paint[static_cast<std::size_t>(x)];
            QRgb* column = bits + x;
            for (int py = top; py <= bottom; ++py) {
                const float c = std::min(rim - std::abs(static_cast<float>(py) + 0.5f - centre) * across, 1.0f);
                if (c <= 0)
                    continue;
                const unsigned a = static_cast<unsigned>(c * scale + 0.5f);
                QRgb& pixel = column[static_cast<std::size_t>(py) * stride];
                pixel = byteMul(color, a) + byteMul(pixel, 255 - a);
            }
        }
    }

    int width = 0, height = 0;
    QRgb* bits = nullptr;
    std::size_t stride = 0;
};

// The buffers of one paint, kept from paint to paint: the meter repaints up to 28 times a second, and
// fresh large buffers would cost a page fault per page each time. Painting runs on the main thread only.
struct Scratch {
    Layer layer;
    std::vector<QRgb> paint;
    std::vector<DevicePoint> line;
    std::vector<float> strands, inner, outer;
    QImage glow, content; // content: the layer's pixels
};

Scratch& scratch()
{
    static Scratch buffers;
    return buffers;
}

// An image of the given size, reusing `image` when it already has it.
QImage& sized(QImage& image, int width, int height, double ratio)
{
    if (image.width() != width || image.height() != height)
        image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

std::vector<Point> Meter::strandPoints(const std::vector<double>& b, double phase, double width, double height,
                                       int strand)
{
    std::vector<Point> points;
    const std::size_t n = b.size();
    if (n < 2 || !(width > 2))
        return points;
    const Strand c = strandConstants(strand, phase, height);
    const double midY = height / 2;
    points.reserve(static_cast<std::size_t>(width / 2) + 1);
    for (double x = 0;; x += 2) {
        const double u = x / width;
        const double uc = std::clamp(u, 0.0, 1.0);
        const double pos = uc * static_cast<double>(n - 1);
        const std::size_t i0 = static_cast<std::size_t>(std::floor(pos));
        const std::size_t i1 = std::min(i0 + 1, n - 1);
        const double f = pos - static_cast<double>(i0);
        const double level = std::max(std::min((1 - f) * b[i0] + f * b[i1], 1.0), 0.0);
        const double e = std::pow(level, 0.8);
        const double w = std::sin(pi * u) * e;
        const double a = 2 * pi * u;
        const double s1 = std::sin(c.pA + c.offset + c.speed * a + 1.1 * c.g * w);
        const double s2 = std::sin(c.oB + c.pB + c.f2 * a);
        const double v = std::clamp(s1 + 0.42 * s2, -1.0, 1.0);
        points.push_back({x, midY + c.amplitude * w * (c.bias + v)});
        if (!(x + 2 <= width))
            break;
    }
    return points;
}

double Meter::strandOpacity(int strand)
{
    const double t = strand / 10.0;
    return 0.3 + 0.7 * (1 - 2 * std::abs(t - 0.5));
}

void Meter::paint(QPainter& painter, const QRectF& frame) const
{
    const double W = frame.width(), H = frame.height();
    if (bands.size() < 2 || !(W > 2))
        return;

    // The strands and the baseline are rasterised here into one premultiplied layer at the painter's
    // resolution (QPainter's general stroker is several times too slow for eleven strands at 28 frames
    // a second); the layer then glows twice: the inner glow beneath the strands, the outer glow beneath
    // both. Strokes are round-capped and round-joined; at this width the joins look the same. The glows
    // are wide and soft, so they are blurred at half the resolution and scaled up smoothly.
    Scratch& work = scratch();
    const double k = Glow::resolution(painter);
    Layer& layer = work.layer;
    layer.reset(work.content, static_cast<int>(std::ceil((W + 2 * strokeMargin) * k)),
                static_cast<int>(std::ceil((H + 2 * strokeMargin) * k)), k);
    auto device = [&](double x, double y) { return DevicePoint{(x + strokeMargin) * k, (y + strokeMargin) * k}; };

    const double midY = H / 2;
    layer.fillRect(device(0.06 * W, midY - 0.5), device(0.94 * W, midY + 0.5), 0xffffffff, 0.16f);

    // The strand paint: third -> second -> accent from the left edge to the right, per device column.
    const Color stops[] = {Neon::third(), Neon::second(), Neon::accent()};
    work.paint.resize(static_cast<std::size_t>(layer.width));
    for (int px = 0; px < layer.width; ++px) {
        const double u = std::clamp(((px + 0.5) / k - strokeMargin) / W, 0.0, 1.0);
        const Color& from = stops[u < 0.5 ? 0 : 1];
        const Color& to = stops[u < 0.5 ? 1 : 2];
        const double f = u < 0.5 ? 2 * u : 2 * (u - 0.5);
        work.paint[static_cast<std::size_t>(px)] =
            qRgba(channel(static_cast<float>(from.red + f * (to.red - from.red))),
                  channel(static_cast<float>(from.green + f * (to.green - from.green))),
                  channel(static_cast<float>(from.blue + f * (to.blue - from.blue))), 255);
    }

    std::vector<DevicePoint>& line = work.line;
    for (int j = 0; j < strandCount; ++j) {
        const std::vector<Point> points = strandPoints(bands, phase, W, H, j);
        if (points.empty())
            continue;
        // The path: from the first point, a quadratic curve to the midpoint of each pair of neighbours,
        // controlled by the earlier one; then a straight line to the last point.
        line.clear();
        DevicePoint current = device(points[0].x, points[0].y);
        line.push_back(current);
        for (std::size_t i = 1; i < points.size(); ++i) {
            const DevicePoint control = device(points[i - 1].x, points[i - 1].y);
            const DevicePoint end = device((points[i - 1].x + points[i].x) / 2, (points[i - 1].y + points[i].y) / 2);
            for (int s = 1; s <= curveSegments; ++s) {
                const double t = static_cast<double>(s) / curveSegments;
                const double a = (1 - t) * (1 - t), b = 2 * (1 - t) * t, c = t * t;
                line.push_back({a * current.x + b * control.x + c * end.x, a * current.y + b * control.y + c * end.y});
            }
            current = end;
        }
        line.push_back(device(points.back().x, points.back().y));
        layer.strokeStrand(line, 1.05 * k / 2, work.paint, static_cast<float>(strandOpacity(j)));
    }

    // The glows' half-resolution masks reach `offset` device pixels (even, so that 2 x 2 blocks line
    // up) beyond the layer on every side.
    const int offset = 2 * static_cast<int>(std::ceil((Glow::reach(outerGlowRadius) - strokeMargin) * k / 2));
    const int gw = (layer.width + 2 * offset + 1) / 2, gh = (layer.height + 2 * offset + 1) / 2;
    const std::size_t glowSize = static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh);
    work.strands.assign(glowSize, 0.0f);
    for (int y = 0; y < layer.height; ++y) {
        float* half = work.strands.data() + static_cast<std::size_t>((y + offset) / 2) * gw + offset / 2;
        const QRgb* row = layer.bits + static_cast<std::size_t>(y) * layer.stride;
        for (int x = 0; x < layer.width; ++x)
            half[x / 2] += static_cast<float>(qAlpha(row[x])) * (0.25f / 255.0f);
    }
    work.inner = work.strands;
    Glow::blurAlpha(work.inner, gw, gh, Glow::sigmaForRadius(innerGlowRadius) * k / 2);
    work.outer.resize(glowSize);
    for (std::size_t i = 0; i < glowSize; ++i) {
        work.inner[i] *= 0.5f;
        work.outer[i] = work.strands[i] + work.inner[i] * (1 - work.strands[i]);
    }
    Glow::blurAlpha(work.outer, gw, gh, Glow::sigmaForRadius(outerGlowRadius) * k / 2);

    // The inner glow (second) over the outer glow (third at 0.3), then the strands over both.
    const Color second = Neon::second(), third = Neon::third();
    const float sr = static_cast<float>(second.red), sg = static_cast<float>(second.green),
                sb = static_cast<float>(second.blue);
    const float tr = static_cast<float>(third.red) * 0.3f, tg = static_cast<float>(third.green) * 0.3f,
                tb = static_cast<float>(third.blue) * 0.3f;
    QImage& glow = sized(work.glow, gw, gh, k / 2);
    for (int y = 0; y < gh; ++y) {
        auto* out = reinterpret_cast<QRgb*>(glow.scanLine(y));
        const float* inner = work.inner.data() + static_cast<std::size_t>(y) * gw;
        const float* outer = work.outer.data() + static_cast<std::size_t>(y) * gw;
        for (int x = 0; x < gw; ++x) {
            const float ai = std::clamp(inner[x], 0.0f, 1.0f);
            const float ao = std::clamp(outer[x], 0.0f, 1.0f) * (1 - ai);
            out[x] = qRgba(channel(sr * ai + tr * ao), channel(sg * ai + tg * ao), channel(sb * ai + tb * ao),
                           channel(ai + 0.3f * ao));
        }
    }
    const QPointF origin = frame.topLeft() - QPointF(strokeMargin, strokeMargin);
    const QPointF glowOrigin = origin - QPointF(offset / k, offset / k);
    // Qt hands a scaled draw of 96 device rows or more to its thread pool, whose hand-off costs more
    // than it saves on an image this small: the glow is drawn in bands of fewer rows, each reading one
    // row beyond its edges so that the bilinear filter leaves no seam.
    const double rowHeight = 2 / k; // one half-resolution row, in points
    for (int top = 0; top < gh; top += glowBand) {
        const int first = std::max(top - 1, 0), last = std::min(top + glowBand + 1, gh);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(QRectF(glowOrigin.x(), glowOrigin.y() + top * rowHeight, gw * rowHeight,
                                   std::min(glowBand, gh - top) * rowHeight),
                            Qt::IntersectClip);
        painter.drawImage(
            QRectF(glowOrigin.x(), glowOrigin.y() + first * rowHeight, gw * rowHeight, (last - first) * rowHeight),
            glow, QRectF(0, first, gw, last - first));
        painter.restore();
    }
    painter.drawImage(origin, work.content);
}

} // namespace orvane

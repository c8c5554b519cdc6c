#include "foundations/kit/Glow.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QPaintDevice>
#include <QPainter>

namespace orvane::Glow {

namespace {

// Box widths of three passes whose combined blur has the given standard deviation.
std::array<int, 3> boxesFor(double sigma)
{
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    const int smaller = static_cast<int>(std::lround(m));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i)
        sizes[i] = i < smaller ? lower : upper;
    return sizes;
}

// One running-sum box pass along each row.
void horizontalPass(const float* in, float* out, int width, int height, int radius)
{
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int y = 0; y < height; ++y) {
        const float* src = in + static_cast<std::ptrdiff_t>(y) * width;
        float* dst = out + static_cast<std::ptrdiff_t>(y) * width;
        float sum = 0;
        for (int k = 0; k <= std::min(radius, width - 1); ++k)
            sum += src[k];
        for (int x = 0; x < width; ++x) {
            dst[x] = sum * scale;
            if (x + radius + 1 < width)
                sum += src[x + radius + 1];
            if (x - radius >= 0)
                sum -= src[x - radius];
        }
    }
}

// The same along each column, a whole row at a time so that memory is read in order.
void verticalPass(const float* in, float* out, int width, int height, int radius, std::vector<float>& sums)
{
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    sums.assign(static_cast<std::size_t>(width), 0.0f);
    auto row = [&](int y) { return in + static_cast<std::ptrdiff_t>(y) * width; };
    for (int k = 0; k <= std::min(radius, height - 1); ++k)
        for (int x = 0; x < width; ++x)
            sums[x] += row(k)[x];
    for (int y = 0; y < height; ++y) {
        float* dst = out + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x)
            dst[x] = sums[x] * scale;
        if (y + radius + 1 < height) {
            const float* add = row(y + radius + 1);
            for (int x = 0; x < width; ++x)
                sums[x] += add[x];
        }
        if (y - radius >= 0) {
            const float* drop = row(y - radius);
            for (int x = 0; x < width; ++x)
                sums[x] -= drop[x];
        }
    }
}

} // namespace

void blurAlpha(std::vector<float>& alpha, int width, int height, double sigma)
{
    if (width <= 0 || height <= 0 || !(sigma > 0.2))
        return;
    // Kept from call to call: fresh large buffers would cost a page fault per page at every repaint.
    thread_local std::vector<float> scratch;
    thread_local std::vector<float> sums;
    scratch.resize(alpha.size());
    for (int size : boxesFor(sigma)) {
        const int radius = (size - 1) / 2;
        if (radius <= 0)
            continue;
        horizontalPass(alpha.data(), scratch.data(), width, height, radius);
        verticalPass(scratch.data(), alpha.data(), width, height, radius, sums);
    }
}

QImage colorize(const std::vector<float>& alpha, int width, int height, const QColor& color, double pixelRatio)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    const float r = color.redF(), g = color.greenF(), b = color.blueF(), a = color.alphaF();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const float* row = alpha.data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const float k = std::clamp(row[x], 0.0f, 1.0f) * a;
            line[x] = qRgba(static_cast<int>(r * k * 255 + 0.5f), static_cast<int>(g * k * 255 + 0.5f),
                            static_cast<int>(b * k * 255 + 0.5f), static_cast<int>(k * 255 + 0.5f));
        }
    }
    return image;
}

std::vector<float> alphaOf(const QImage& image)
{
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<float> alpha(static_cast<std::size_t>(source.width()) * source.height());
    for (int y = 0; y < source.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        float* row = alpha.data() + static_cast<std::ptrdiff_t>(y) * source.width();
        for (int x = 0; x < source.width(); ++x)
            row[x] = static_cast<float>(qAlpha(line[x])) / 255.0f;
    }
    return alpha;
}

double resolution(const QPainter& painter)
{
    const QTransform& t = painter.worldTransform();
    const double scale = std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    return std::max(scale * ratio, 0.01);
}

namespace {

// What `draw` paints inside `bounds` grown by the glow's reach, at k pixels per unit (scaled by the
// painter, not by a device pixel ratio, which QPainter does not honour below 1); null when empty.
QImage layerOf(const QRectF& layer, double k, const std::function<void(QPainter&)>& draw)
{
    const int width = static_cast<int>(std::ceil(layer.width() * k));
    const int height = static_cast<int>(std::ceil(layer.height() * k));
    if (width <= 0 || height <= 0)
        return {};
    QImage content(width, height, QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::transparent);
    {
        QPainter p(&content);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(k, k);
        p.translate(-layer.topLeft());
        draw(p);
    }
    return content;
}

QImage shadowOf(const QImage& content, double radius, const QColor& color, double k)
{
    std::vector<float> alpha = alphaOf(content);
    blurAlpha(alpha, content.width(), content.height(), sigmaForRadius(radius) * k);
    return colorize(alpha, content.width(), content.height(), color, 1);
}

QRectF grown(const QRectF& bounds, double radius)
{
    return bounds.adjusted(-reach(radius), -reach(radius), reach(radius), reach(radius));
}

} // namespace

void paintWithShadow(QPainter& painter, const QRectF& bounds, double radius, const QColor& color,
                     const std::function<void(QPainter&)>& draw)
{
    const double k = resolution(painter);
    const QRectF layer = grown(bounds, radius);
    const QImage content = layerOf(layer, k, draw);
    if (content.isNull())
        return;
    const QRectF target(layer.topLeft(), QSizeF(content.width() / k, content.height() / k));
    painter.drawImage(target, shadowOf(content, radius, color, k));
    painter.drawImage(target, content);
}

QImage shadowImage(const QRectF& bounds, double radius, const QColor& color, double resolution,
                   const std::function<void(QPainter&)>& draw)
{
    const double k = std::max(resolution, 0.01);
    const QImage content = layerOf(grown(bounds, radius), k, draw);
    return content.isNull() ? QImage() : shadowOf(content, radius, color, k);
}

QRectF shadowTarget(const QRectF& bounds, double radius, const QImage& shadow, double resolution)
{
    const double k = std::max(resolution, 0.01);
    return {grown(bounds, radius).topLeft(), QSizeF(shadow.width() / k, shadow.height() / k)};
}

} // namespace orvane::Glow

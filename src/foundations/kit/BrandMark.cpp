#include "foundations/kit/BrandMark.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <system_error>

#include <QBuffer>
#include <QByteArray>
#include <QLinearGradient>
#include <QPainter>

#include "foundations/Log.h"
#include "foundations/kit/Glow.h"
#include "platform/Paths.h"

namespace orvane::BrandMark {

namespace {

constexpr double pi = std::numbers::pi;

QImage transparentImage(double width, double height, double ratio)
{
    QImage image(static_cast<int>(std::ceil(width * ratio)), static_cast<int>(std::ceil(height * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The drawing is specified with y growing upwards from the bottom edge; Qt's y grows downwards.
double flipped(double y, double height)
{
    return height - y;
}

} // namespace

double menuBarLineWidth(double height)
{
    return std::max(0.058 * height, 0.9);
}

std::array<QPainterPath, 3> menuBarStrands(double height)
{
    const double h = height;
    const double w = 1.9 * h;
    std::array<QPainterPath, 3> strands;
    for (int i = 0; i < 3; ++i) {
        const double y0 = 0.5 * h + 0.17 * h * (i - 1);
        QPainterPath& path = strands[static_cast<std::size_t>(i)];
        path.moveTo(0, flipped(y0, h));
        for (int k = 1; k <= 60; ++k) {
            const double t = k / 60.0;
            const double envelope = std::pow(std::sin(pi * t), 1.1);
            path.lineTo(w * t, flipped(y0 + 0.2 * h * envelope * std::sin(0.7 * i + 2 * pi * t), h));
        }
    }
    return strands;
}

QImage menuBarImage(double height, double devicePixelRatio)
{
    QImage image = transparentImage(1.9 * height, height, devicePixelRatio);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black, menuBarLineWidth(height));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    for (const QPainterPath& strand : menuBarStrands(height))
        painter.strokePath(strand, pen);
    return image;
}

QImage appIcon(double side, double devicePixelRatio)
{
    const double s = side;
    QImage image = transparentImage(s, s, devicePixelRatio);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // The dark rounded square, the first colour at its top edge.
    const QRectF square(0.09 * s, 0.09 * s, s - 0.18 * s, s - 0.18 * s);
    QLinearGradient background(square.topLeft(), square.bottomLeft());
    background.setColorAt(0, QColor::fromRgbF(0.06f, 0.07f, 0.13f));
    background.setColorAt(1, QColor::fromRgbF(0.02f, 0.02f, 0.05f));
    QPainterPath rounded;
    rounded.addRoundedRect(square, 0.2 * s, 0.2 * s);
    painter.fillPath(rounded, background);

    // Four strands in fixed colours that do not follow the theme, each glowing in its own colour.
    const QColor cyan = QColor::fromRgbF(0.36f, 0.85f, 1.00f);
    const QColor colors[] = {cyan, QColor::fromRgbF(0.63f, 0.35f, 1.00f), QColor::fromRgbF(1.00f, 0.25f, 0.62f), cyan};
    for (int i = 0; i < 4; ++i) {
        const double y0 = 0.5 * s + 0.052 * s * (i - 1.5);
        QPainterPath strand;
        strand.moveTo(0.2 * s, flipped(y0, s));
        for (int k = 1; k <= 99; ++k) {
            const double t = k * 0.01;
            const double envelope = std::pow(std::sin(pi * t), 1.15);
            strand.lineTo(0.2 * s + 0.6 * s * t,
                          flipped(y0 + 0.085 * s * envelope * std::sin(0.65 * i + 1.1 * 2 * pi * t), s));
        }
        QColor shadow = colors[i];
        shadow.setAlphaF(0.85f);
        QColor stroke = colors[i];
        stroke.setAlphaF(0.95f);
        QPen pen(stroke, 0.016 * s);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::MiterJoin);
        const QRectF bounds = strand.boundingRect().adjusted(-pen.widthF(), -pen.widthF(), pen.widthF(), pen.widthF());
        Glow::paintWithShadow(painter, bounds, 0.028 * s, shadow, [&](QPainter& p) { p.strokePath(strand, pen); });
    }
    return image;
}

std::optional<QByteArray> pngData(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

std::optional<std::string> writePNG(const QByteArray& png, const std::filesystem::path& file)
{
    // A picture for the user to hand on, not private data: readable by others as a copied file would be.
    errno = 0;
    if (!platform::replaceFileAtomically(file, std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                                         0644))
        return "cannot write " + file.string() + ": " + (errno ? std::strerror(errno) : "unknown error");
    return std::nullopt;
}

Result<std::size_t> writeIconSet(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        const std::string message =
            "cannot create the icon folder " + folder.string() + ": " + (ec ? ec.message() : "not a folder");
        Log::write("icon set: " + message);
        return Result<std::size_t>::failure(message);
    }
    std::size_t written = 0;
    std::string skipped;
    for (const IconFile& row : iconFiles) {
        const std::string fileName = std::string(row.name) + ".png";
        const std::optional<QByteArray> png = pngData(appIcon(row.side));
        if (!png) {
            Log::write("icon set: cannot render " + fileName);
            skipped += (skipped.empty() ? "" : ", ") + fileName;
            continue;
        }
        if (const auto problem = writePNG(*png, folder / fileName)) {
            Log::write("icon set: " + *problem);
            return Result<std::size_t>::failure(*problem);
        }
        ++written;
    }
    if (!skipped.empty())
        return Result<std::size_t>::failure("cannot render " + skipped);
    return written;
}

} // namespace orvane::BrandMark

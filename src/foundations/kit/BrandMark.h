#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QImage>
#include <QPainterPath>

#include "platform/Result.h"

namespace orvane {

// The system's mark, drawn in code instead of shipped as image files: the monochrome tray image of three
// sine-wave strands, the full-colour application icon of four glowing strands on a dark rounded square,
// and the writer of the icon-set folder. Main thread (painting needs the GUI application).
namespace BrandMark {

// The icon-set table: file name (".png" is appended) and side in points.
struct IconFile {
    std::string_view name;
    int side;
};
inline constexpr std::array<IconFile, 10> iconFiles = {{
    {"icon_16x16", 16},
    {"icon_16x16@2x", 32},
    {"icon_32x32", 32},
    {"icon_32x32@2x", 64},
    {"icon_128x128", 128},
    {"icon_128x128@2x", 256},
    {"icon_256x256", 256},
    {"icon_256x256@2x", 512},
    {"icon_512x512", 512},
    {"icon_512x512@2x", 1024},
}};

// The tray image for a height h: 1.9 h x h points (its pixel size rounded up at the given pixel ratio),
// opaque black strands on transparent: only its alpha matters, the shell tints it (a mask image).
QImage menuBarImage(double height, double devicePixelRatio = 1.0);
// The three strands of that image in its coordinates (y down), each a polyline of 61 points, and the
// line width they are stroked with: max(0.058 h, 0.9).
std::array<QPainterPath, 3> menuBarStrands(double height);
double menuBarLineWidth(double height);

// The application icon, side x side points, at the given pixel ratio. A null image when it cannot be
// allocated.
QImage appIcon(double side, double devicePixelRatio = 1.0);

// An image's PNG encoding; nothing for a null image or when it cannot be encoded.
std::optional<QByteArray> pngData(const QImage& image);
// Writes the bytes to `file`, replacing a file of that name whole: they go to a temporary file beside it,
// renamed over it, so a failure (a full disk) leaves the earlier file as it was. Empty on success, else
// "cannot write <file>: <reason>".
std::optional<std::string> writePNG(const QByteArray& png, const std::filesystem::path& file);

// Creates `folder` (with its parents) and writes the ten icon files of the table into it as PNG,
// replacing files of the same names. A folder that cannot be created fails before anything is written;
// a file that cannot be written fails at once (later files are not written, and it and the later ones
// keep what they held); an icon that cannot be
// rendered or encoded is logged, skipped, and makes the whole call fail after the other files are
// written. On success, the number of files written (10).
Result<std::size_t> writeIconSet(const std::filesystem::path& folder);

} // namespace BrandMark

} // namespace orvane

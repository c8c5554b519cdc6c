#pragma once

#include <string_view>

#include <QPainterPath>
#include <QSizeF>

namespace orvane {

// The pill's symbols, drawn as filled paths: "mic.fill", "ellipsis.bubble.fill" and
// "exclamationmark.triangle.fill", for a symbol font size in points.
namespace HUDSymbols {

// The symbol centred on (0, 0); an empty path for a name it does not know.
QPainterPath path(std::string_view name, double size);
// The symbol's box (width x height) at that size.
QSizeF size(std::string_view name, double size);

} // namespace HUDSymbols

} // namespace orvane

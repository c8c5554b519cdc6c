#pragma once

#include <string_view>

#include <QPainterPath>
#include <QSizeF>

namespace orvane {

// The kit's symbols, drawn as filled paths at a symbol font size in points, in the bold weight the views
// use them in: "chevron.right", "chevron.up", "chevron.down" (an open angle) and
// "bubble.left.and.text.bubble.right" (two overlapping speech bubbles, the right one holding text lines).
// Main thread, like all painting.
namespace KitSymbols {

// The symbol centred on (0, 0); an empty path for a name it does not know.
QPainterPath path(std::string_view name, double size);
// The symbol's box (width x height) at that size; empty for an unknown name.
QSizeF size(std::string_view name, double size);

} // namespace KitSymbols

} // namespace orvane

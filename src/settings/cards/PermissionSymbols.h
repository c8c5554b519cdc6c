#pragma once

#include <string_view>

#include <QPainterPath>

namespace orvane {

// The permission states' symbols, drawn as filled paths (the kit's symbols have only chevrons and the
// feedback bubble): "checkmark.circle.fill", "xmark.circle.fill", "circle.dashed",
// "exclamationmark.triangle.fill" and "questionmark.circle", each about `size` points across. Main thread.
namespace PermissionSymbols {

// The symbol centred on (0, 0); an empty path for a name it does not know.
QPainterPath path(std::string_view name, double size);

} // namespace PermissionSymbols

} // namespace orvane

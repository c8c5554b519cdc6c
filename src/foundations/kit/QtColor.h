#pragma once

#include <QColor>

#include "foundations/Color.h"

namespace orvane {

// The kit's colour as a Qt colour, with an extra opacity multiplied onto its own.
inline QColor toQColor(const Color& color, double opacity = 1.0)
{
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.opacity * opacity));
}

} // namespace orvane

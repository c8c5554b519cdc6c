#pragma once

#include <array>

#include <QPointF>
#include <QSizeF>

#include "foundations/Color.h"

class QPainter;

namespace orvane {

// The brand mark as it stands in a view: five glowing capsule bars of fixed relative heights, side by
// side and vertically centred, in one colour. A value; views paint it where their layout puts it.
struct BrandGlyph {
    Color color;        // the bars and their glow
    double height = 15; // points

    // Relative bar heights, left to right.
    static constexpr std::array<double, 5> bars = {0.42, 0.78, 1.00, 0.62, 0.34};

    double barWidth() const;                 // max(0.13 h, 1.6)
    double barHeight(std::size_t bar) const; // max(r h, 1.6)
    double spacing() const;                  // 0.09 h
    QSizeF size() const;                     // the laid-out width x h

    // Paints the glyph with its top-left corner at `topLeft`; the glow reaches beyond size().
    void paint(QPainter& painter, QPointF topLeft) const;
};

} // namespace orvane

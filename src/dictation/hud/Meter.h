#pragma once

#include <vector>

#include <QRectF>

#include "foundations/Prefs.h"

class QPainter;

namespace orvane {

// The level meter: eleven glowing wave strands over a faint baseline whose height follows the smoothed
// band levels, in a gradient of the theme's colours (read at every paint). The strands' shapes depend
// only on their index, the bands and the phase. Main thread.
struct Meter {
    std::vector<double> bands;
    double phase = 0;

    static constexpr int strandCount = 11;

    // The strand's sample points on a canvas of width x height, x = 0, 2, 4, ... up to the width; none
    // for fewer than 2 bands or a width of 2 or less.
    static std::vector<Point> strandPoints(const std::vector<double>& bands, double phase, double width, double height,
                                           int strand);
    // The strand's opacity: 1 for the middle strand, 0.3 for the two outer ones.
    static double strandOpacity(int strand);

    // Paints the meter into `frame`; its glow reaches beyond the frame.
    void paint(QPainter& painter, const QRectF& frame) const;
};

} // namespace orvane

#pragma once

#include <vector>

#include <QWidget>

#include "foundations/Neon.h"

class QPainter;

namespace orvane {

// The full-window background that the settings and feedback windows place behind their content. Its
// look follows "windowStyle" at every paint: the glass surface (GlassBackdrop) for glass, else the neon
// look: a dark diagonal gradient, a faint 28-point grid and two coloured corner glows in the theme's
// colours. Main thread.
class CyberBackground : public QWidget {
public:
    explicit CyberBackground(QWidget* parent = nullptr);

    // Paints the look of the current preferences in a theme (the current one by default) into `rect`;
    // the view paints in the theme of its window (WindowTheme::themeOf).
    static void paint(QPainter& painter, const QRectF& rect, Palette theme = Neon::palette());
    static void paintNeon(QPainter& painter, const QRectF& rect, Palette theme = Neon::palette());

    // Positions of the grid's lines along an edge of the given length: 0, 28, 56, ... below `length`.
    static std::vector<double> gridLines(double length);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvane

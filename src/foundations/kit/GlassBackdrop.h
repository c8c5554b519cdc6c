#pragma once

#include <QColor>
#include <QWidget>

#include "foundations/Neon.h"

class QPainter;
class QPainterPath;

namespace orvane {

// The glass surface: the desktop was meant to show through it blurred, which X11 has no API for. It
// paints the theme's dark colour (Neon::mid) instead, at 0.92 opacity where a compositing manager runs
// and opaque where none runs (translucent pixels of a window would show garbage there), so whatever
// stands on it stays legible. Main thread; reads the theme at every paint.
class GlassBackdrop : public QWidget {
public:
    explicit GlassBackdrop(QWidget* parent = nullptr);

    // The colour the surface paints now, in a theme (the current one by default).
    static QColor surfaceColor(Palette theme = Neon::palette());
    static void paint(QPainter& painter, const QRectF& rect, Palette theme = Neon::palette());
    static void paint(QPainter& painter, const QPainterPath& shape, Palette theme = Neon::palette());

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Whether a compositing manager runs on the desktop, as platform::Workspace tells; false without a
// workspace. Main thread; asks the desktop at each call.
bool compositingManagerRuns();

} // namespace orvane

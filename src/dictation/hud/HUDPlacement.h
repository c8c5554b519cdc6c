#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundations/Prefs.h"

namespace orvane {

// Geometry of the floating pill in the desktop's coordinates: logical pixels, origin at the top-left
// corner of the virtual desktop, y growing downwards; a window's origin is its top-left corner.
struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    Rect grown(double by) const { return {x - by, y - by, width + 2 * by, height + 2 * by}; }
    bool contains(Point p) const { return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY(); }
    bool intersects(const Rect& o) const
    {
        return minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() && o.minY() < maxY();
    }
    bool operator==(const Rect&) const = default;
};

// Where the pill goes: at the saved origin, kept 8 points inside the visible area of the screen it lies
// on (a point up to 40 points outside a screen counts as on it), or centred 140 points above the bottom
// of the main screen's visible area.
namespace HUDPlacement {

inline constexpr double margin = 8;
inline constexpr double reach = 40;
inline constexpr double aboveBottom = 140;

// The screens' visible areas (without panels and docks) in the system's order, and the main screen's.
struct Screens {
    std::vector<Rect> visible;
    std::optional<Rect> main;
};

// The first screen whose visible area grown by 40 points holds the point, else the main screen.
std::optional<Rect> screenContaining(const Screens& screens, Point point);

// The origin moved so that a window of `size` lies 8 points inside `frame`. A window too large for the
// frame keeps its top and right edges inside and overhangs at the left and bottom.
Point clamped(Point origin, Size size, const Rect& frame);

// The origin for a window of `size` about to be shown: the saved origin clamped to its screen, else the
// default spot on the main screen; none (leave the window where it is) without a saved origin and
// without a main screen.
std::optional<Point> place(const Screens& screens, Size size, std::optional<Point> saved);

// The origin that keeps `frame` on the first screen whose visible area grown by 40 points meets it (else
// the main screen); none without any such screen.
std::optional<Point> clampToScreen(const Screens& screens, const Rect& frame);

// The stored form of an origin: x and y in the shortest decimal form that reads back to the same value,
// whole numbers keeping ".0", joined by "," (e.g. "812.0,96.5"). Prefs::hudOrigin reads it back.
std::string originText(Point origin);
std::string decimalText(double value);

} // namespace HUDPlacement

// Dragging the pill from anywhere on it. A press remembers the mouse position on the desktop and the
// window's origin; every move then puts the window at that origin plus the total displacement (so no
// error accumulates); the release ends the drag, also after a click without movement.
struct HUDDrag {
    // The displacement since the press and the window's origin at the press.
    std::function<void(Point displacement, Point originAtPress)> onDrag;
    std::function<void()> onDragEnd;
    std::optional<Point> grabOrigin; // the window's origin at the press; none when no press is under way
    std::optional<Point> startMouse; // the mouse position at the press

    void mouseDown(Point mouse, std::optional<Point> windowOrigin);
    void mouseDragged(Point mouse);
    void mouseUp();
};

} // namespace orvane

#pragma once

#include <set>
#include <string>

namespace orvane {

// The look of the system's two form windows, the settings window and the feedback form. Main thread.
namespace WindowChrome {

// "Orvane Settings" and "Send Feedback".
const std::set<std::string>& glassTitles();

// Styles every window of the application whose title is one of glassTitles(): with `glass` and where a
// compositing manager runs, a window not yet on screen is made translucent over a clear background (its
// glass surface then shows what is behind it); otherwise it stays opaque, over the theme's dark surface
// (Neon::mid). Other windows are left alone.
void applyGlass(bool glass);

} // namespace WindowChrome

} // namespace orvane

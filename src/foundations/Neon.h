#pragma once

#include <array>
#include <string_view>

#include "foundations/CaseNames.h"
#include "foundations/Color.h"

namespace orvane {

// The three colour themes, stored under "theme".
enum class Palette { cyberpunk, business, midnight };
template <> inline constexpr std::array<std::string_view, 3> caseNames<Palette> = {"cyberpunk", "business", "midnight"};

// The process-wide colour theme every drawn surface takes its colours from. The palette starts as
// cyberpunk and is written only by the shell at launch (from Prefs::theme()) and by Prefs::setTheme.
// The colours are rebuilt from the palette at every read, so nothing caches a colour of an old theme.
// Main thread (a plain value without a lock).
namespace Neon {

Palette palette();
void setPalette(Palette palette);

// The five colours of the current theme, opacity 1; views apply their own opacities on top.
Color accent(); // main highlight; start of the colour scale
Color second(); // middle of the colour scale
Color third();  // end of the colour scale
Color mid();    // middle stop of the neon background gradient; the dark surface colour
Color muted();  // secondary text

// The same colours of a given theme.
Color accent(Palette palette);
Color second(Palette palette);
Color third(Palette palette);
Color mid(Palette palette);
Color muted(Palette palette);

// A colour on the scale accent -> second -> third of the current theme: accent at t <= 0, second at 0.5,
// third at t >= 1, blended linearly in between. A non-finite t gives accent.
Color scaleColor(double t);
// The same scale of a given theme.
Color scaleColor(Palette palette, double t);

} // namespace Neon

} // namespace orvane

#pragma once

#include "foundations/kit/KitStyle.h"

namespace orvane {

// The plain controls the settings cards use beside the kit's chips and rows. Each takes its value from a
// binding and writes the user's change to it; refresh() shows the bound value again after someone else
// changed it. Fonts follow the text scale when the control is made (the settings window builds its
// cards again after a change of the text size or the theme); colours are read at every paint. Main thread.

namespace SettingsControls {
// The text scale of the controls' fonts: the window's own.
TextScale windowScale();
} // namespace SettingsControls

} // namespace orvane

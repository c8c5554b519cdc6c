#pragma once

#include "foundations/Prefs.h"

namespace orvane {

// What the window card does when the user changes its value: sets the text scale, stores the preference
// and logs. No Qt. Main thread.
namespace WindowCardReactions {

void textSizeChanged(WindowTextSize size);

} // namespace WindowCardReactions

} // namespace orvane

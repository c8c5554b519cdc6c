#pragma once

#include "foundations/Prefs.h"

namespace orvane {

// What the insertion card does when the user changes one of its values: stores the preference at once
// and, for the mode, logs after the write. No Qt. Main thread.
namespace InsertCardReactions {

void insertModeChanged(InsertMode mode);
void restoreClipboardChanged(bool restore);

} // namespace InsertCardReactions

} // namespace orvane

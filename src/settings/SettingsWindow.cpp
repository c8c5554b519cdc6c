#include "settings/SettingsWindow.h"

#include "foundations/Log.h"

namespace orvane::SettingsWindow {

void show()
{
    // The window itself is not built yet; the call is kept so that every caller already reaches it.
    Log::write("settings window not available yet");
}

} // namespace orvane::SettingsWindow

#pragma once

namespace orvane {

// The settings window. Main thread.
namespace SettingsWindow {

// Opens the settings window, or brings it forward when it is open.
void show();

} // namespace SettingsWindow

} // namespace orvane

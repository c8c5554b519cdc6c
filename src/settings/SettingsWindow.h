#pragma once

namespace orvane {

class SettingsView;

// The settings window. Main thread.
namespace SettingsWindow {

// Opens the settings window, or brings it forward when it is open. The first call reads the window's
// state from the preferences and makes the window; it is then hidden on close and never destroyed, so a
// later call shows it with the state it had.
void show();

// The window, once show() made it (tests).
SettingsView* view();
// Destroys the window, so that the next show() makes and reads it anew (tests and benchmarks).
void discard();

} // namespace SettingsWindow

} // namespace orvane

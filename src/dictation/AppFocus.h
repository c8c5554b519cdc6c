#pragma once

#include <optional>
#include <string>

#include "platform/Workspace.h"

namespace orvane {

// Remembers the last application other than this one that was seen active, so that the focus can be
// handed back to it when this application's own windows (the settings window) took it or left none.
//
// The X11 workspace sends no activation notices, and polling the active window would cost the idle
// process a wake-up per interval. So the front application is sampled instead, at the moments it
// matters: at start(), whenever anyone posts `activationNotification` (the shell does before it shows a
// window of its own, while the user's application is still in front), and each time lastExternal() is
// read. Idle, nothing runs. Main thread only.
namespace AppFocus {

// Posted on the notification center by whoever knows that the active application may have changed;
// AppFocus then samples the front application.
inline constexpr const char* activationNotification = "AppFocus.applicationActivated";

// Called by the shell at launch, after the log is installed and before anything is dictated: samples the
// front application and starts observing activationNotification. Calling it again does nothing while
// the notification center it observes is installed.
void start();

// The last application other than this one seen active (sampled now as well, once start() ran); none
// before start() and until another application was seen. Never cleared: an application that has since
// ended stays here until another one is seen, so users check hasTerminated() first.
std::optional<platform::RunningApplication> lastExternal();

// Whether the application counts as this one: its identifier equals this application's (two empty
// identifiers are equal, one empty identifier is different).
bool isThisApplication(const platform::RunningApplication& app);

// Whether the application's process has ended (it is no longer among the running applications).
bool hasTerminated(const platform::RunningApplication& app);

} // namespace AppFocus

} // namespace orvane

#pragma once

namespace orvane {

// What the diagnostics card does when the user asks for the log. No Qt. Main thread.
namespace DiagnosticsCardReactions {

// Creates a missing "orvane.log" (exclusively, 0600, never through a link), then asks the desktop to open it.
void openLog();

} // namespace DiagnosticsCardReactions

} // namespace orvane

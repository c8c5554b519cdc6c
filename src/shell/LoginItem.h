#pragma once

namespace orvane {

// Keeps the login item (platform::LoginService) in line with the preference "launchAtLogin". No state of
// its own: the registration is read anew from the service at every call. Main thread.
namespace LoginItem {

// Registers (true) or unregisters (false) when the registration differs; a failure is logged and not
// retried. Returns whether the program is registered after the call.
bool set(bool enabled);
// At launch: when "launchAtLogin" and the registration disagree, logs "login item enforced to <value>"
// and calls set() with the preference (the preference itself is never changed).
void enforcePreference();

} // namespace LoginItem

} // namespace orvane

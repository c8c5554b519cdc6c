#pragma once

#include <functional>

namespace orvane {

// What the settings window needs from the shell, which sits above it in the link order: the shell sets
// the hooks once at start-up, tests set fakes. Main thread.
namespace SettingsHooks {

// The login item's switch: registers or unregisters and answers whether the program is registered
// afterwards (LoginItem::set).
void setLoginItemHook(std::function<bool(bool enabled)> hook);
// Through the hook; without one, nothing changes and the answer is the registration as it stands.
bool setLoginItem(bool enabled);

} // namespace SettingsHooks

} // namespace orvane

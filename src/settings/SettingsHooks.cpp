#include "settings/SettingsHooks.h"

#include "platform/Platform.h"

namespace orvane::SettingsHooks {

namespace {
std::function<bool(bool)>& loginItemHook()
{
    static std::function<bool(bool)> hook;
    return hook;
}
} // namespace

void setLoginItemHook(std::function<bool(bool enabled)> hook)
{
    loginItemHook() = std::move(hook);
}

bool setLoginItem(bool enabled)
{
    if (const auto& hook = loginItemHook())
        return hook(enabled);
    return platform::loginService().isRegistered();
}

} // namespace orvane::SettingsHooks

#include "shell/LoginItem.h"

#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "platform/Platform.h"

namespace orvane::LoginItem {

bool set(bool enabled)
{
    auto& service = platform::loginService();
    const bool registered = service.isRegistered();
    if (enabled && !registered) {
        if (auto error = service.registerItem())
            Log::write("login item register failed: " + *error);
    } else if (!enabled && registered) {
        if (auto error = service.unregisterItem())
            Log::write("login item unregister failed: " + *error);
    }
    return service.isRegistered();
}

void enforcePreference()
{
    const bool wanted = Prefs::launchAtLogin();
    if (wanted == platform::loginService().isRegistered())
        return;
    Log::write(std::string("login item enforced to ") + (wanted ? "true" : "false"));
    set(wanted);
}

} // namespace orvane::LoginItem

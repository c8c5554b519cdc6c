#include "shell/EngineChoice.h"

#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "models/EngineCatalog.h"
#include "platform/Platform.h"

namespace orvane::EngineChoice {

namespace {
constexpr const char* kChosenKey = "dictationEngineChosen";
constexpr const char* kEngineKey = "dictationEngine";
constexpr const char* kDefaultEngine = "apple-on-device";
constexpr double kServedTimeout = 2.0;

} // namespace

void run(const ServedModel& servedModel)
{
    if (Prefs::boolean(kChosenKey, false))
        return;
    const std::optional<std::string> before = platform::defaults().string(kEngineKey);
    const std::optional<std::string> served = servedModel(kServedTimeout);
    std::string chosen = EngineCatalog::defaultEngine(served);
    if (chosen == before.value_or(kDefaultEngine))
        return;
    platform::mainLoop().post([chosen = std::move(chosen), served, before] {
        // The user picked an engine while the server was asked, or something stored one (the option
        // "--server-dictate-test"): what was stored meanwhile stays.
        if (Prefs::boolean(kChosenKey, false) || platform::defaults().string(kEngineKey) != before)
            return;
        platform::defaults().setString(kEngineKey, chosen);
        Log::write("default engine: " + chosen + " (served=" + served.value_or("none") + ")");
    });
}

} // namespace orvane::EngineChoice

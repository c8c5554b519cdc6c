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

std::string storedEngine()
{
    return platform::defaults().string(kEngineKey).value_or(kDefaultEngine);
}
} // namespace

void run(const ServedModel& servedModel)
{
    if (Prefs::boolean(kChosenKey, false))
        return;
    const std::optional<std::string> served = servedModel(kServedTimeout);
    std::string chosen = EngineCatalog::defaultEngine(served);
    if (chosen == storedEngine())
        return;
    platform::mainLoop().post([chosen = std::move(chosen), served] {
        if (Prefs::boolean(kChosenKey, false))
            return; // the user picked an engine while the server was asked
        platform::defaults().setString(kEngineKey, chosen);
        Log::write("default engine: " + chosen + " (served=" + served.value_or("none") + ")");
    });
}

} // namespace orvane::EngineChoice

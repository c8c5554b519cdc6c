#include "shell/EngineChoice.h"

#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "models/EngineCatalog.h"
#include "platform/Platform.h"

namespace orvane::EngineChoice {

namespace {
constexpr double kServedTimeout = 2.0;

} // namespace

std::optional<std::string> storedEngine()
{
    return Prefs::storedDictationEngine();
}

void run(const ServedModel& servedModel, const std::optional<std::string>& before)
{
    if (Prefs::dictationEngineChosen())
        return;
    const std::optional<std::string> served = servedModel(kServedTimeout);
    std::string chosen = EngineCatalog::defaultEngine(served);
    if (chosen == before.value_or(Prefs::Default::dictationEngine))
        return;
    platform::mainLoop().post([chosen = std::move(chosen), served, before] {
        // The user picked an engine while the server was asked, or something stored one (the option
        // "--server-dictate-test"): what was stored meanwhile stays.
        if (Prefs::dictationEngineChosen() || Prefs::storedDictationEngine() != before)
            return;
        Prefs::setDictationEngine(chosen);
        Log::write("default engine: " + chosen + " (served=" + served.value_or("none") + ")");
    });
}

} // namespace orvane::EngineChoice

#include "foundations/DictationConflict.h"

#include <string_view>
#include <unordered_set>

#include "platform/Platform.h"

namespace orvane::DictationConflict {

namespace {
struct KnownApp {
    std::string_view identifier;
    std::string_view name;
};
constexpr KnownApp kKnownApps[] = {
    {"io.scribe.Scribe", "Scribe"},
    {"com.voiceink.app", "VoiceInk"},
    {"com.superwhisper.SuperWhisper", "superwhisper"},
    {"com.goodsnooze.MacWhisper", "MacWhisper"},
    {"ai.wispr.WisprFlow", "Wispr Flow"},
    {"com.apple.inputmethod.SpeechRecognition", "Apple Dictation"},
};
} // namespace

std::vector<std::string> running()
{
    std::unordered_set<std::string> identifiers;
    for (const auto& app : platform::workspace().runningApplications())
        if (!app.identifier.empty())
            identifiers.insert(app.identifier);
    std::vector<std::string> names;
    for (const auto& known : kKnownApps)
        if (identifiers.count(std::string(known.identifier)))
            names.emplace_back(known.name);
    return names;
}

} // namespace orvane::DictationConflict

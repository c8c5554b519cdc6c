#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orvane {

// The launch-time choice of the default dictation engine: until the user has picked an engine
// ("dictationEngineChosen"), every launch follows what the local transcription server serves.
namespace EngineChoice {

using ServedModel = std::function<std::optional<std::string>(double timeout)>;

// "dictationEngine" as stored now (nothing when it is not set). Read on the main thread before start-up
// goes on, it is what the choice below compares with.
std::optional<std::string> storedEngine();

// Runs on a utility thread and blocks there on the server (at most 2.5 s). When the choice differs from
// `before`, the store and its log line are handed to the main loop, which stores only while
// "dictationEngineChosen" is still unset and "dictationEngine" still holds `before`: a choice the user made
// meanwhile, or an engine an option stored after start-up, is never overwritten.
void run(const ServedModel& servedModel, const std::optional<std::string>& before);

} // namespace EngineChoice

} // namespace orvane

#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orvane {

// The launch-time choice of the default dictation engine: until the user has picked an engine
// ("dictationEngineChosen"), every launch follows what the local transcription server serves.
namespace EngineChoice {

using ServedModel = std::function<std::optional<std::string>(double timeout)>;

// Runs on a utility thread and blocks there on the server (at most 2.5 s). When the choice differs from
// the stored "dictationEngine", the store and its log line are handed to the main loop, which stores only
// while "dictationEngineChosen" is still unset and "dictationEngine" still holds what it held before the
// server was asked: a choice the user made meanwhile, or an engine an option stored, is never overwritten.
void run(const ServedModel& servedModel);

} // namespace EngineChoice

} // namespace orvane

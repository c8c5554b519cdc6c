#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/SerialQueue.h"

namespace orvane {

// The machine-readable timeline "diagnostics.jsonl" in the log folder: one JSON object per line, keys
// sorted, written on the queue "app.orvane.diagnostics". Events and one utterance record per dictation.
// Writes never block the caller and never report failure; the file rotates before a write once it has
// reached 4,000,001 bytes, keeping three older copies.
namespace Diagnostics {

// Appends {fields..., "t": now with milliseconds, "kind": "event", "name": name}. The three stamped keys
// replace caller fields of the same name. Main thread.
void event(std::string_view name, nlohmann::json fields = nlohmann::json::object());

// Statistics of one dictation's audio and partial results, written once as an "utterance" record.
// Lives on the main thread from the start of a dictation to its commit.
class Utterance {
public:
    Utterance();

    // One captured buffer: its RMS level and frame count.
    void audio(float level, std::int64_t frameCount);
    // One partial recognition result.
    void partial(std::string_view text);
    // Writes the utterance record; seconds is the audio length the controller reports.
    void finish(std::string_view reason, std::string_view finalText, double seconds,
                const std::optional<std::string>& error);

    struct Point {
        double at; // seconds since started
        std::int64_t chars;
    };

    const std::string id;
    double sampleRate = 48000;
    const std::chrono::system_clock::time_point started;
    std::int64_t buffers = 0;
    std::int64_t frames = 0;
    double sumSquares = 0;
    float peakRMS = 0;
    std::int64_t silentBuffers = 0;
    std::vector<Point> partials;
    std::string longest;
};

// Deletes timeline files last modified more than `days` calendar days ago; below 1 keeps everything.
// The deletion runs on the diagnostics queue.
void purge(std::int64_t days);

// Deletes every file in the log folder whose name begins with "diagnostics", synchronously on the queue.
// Must not be called on the diagnostics queue.
void clear();

// The serial queue "app.orvane.diagnostics".
platform::SerialQueue& queue();

} // namespace Diagnostics

} // namespace orvane

#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The per-day history of dictations: JSON lines in "Orvane/history/yyyy-MM-dd.jsonl" (the local day of
// writing), one object per dictation with "ts", "engine", "audio_seconds", "latency_seconds" and "text".
// Every operation runs synchronously on its caller's thread and swallows file and JSON errors; an append
// that fails says why in the log, once per cause.
namespace History {

struct Utterance {
    std::string text;
    std::string engine;        // the engine that produced the text; empty when absent or not a string
    double audioSeconds = 0;   // 0 when absent or not a number
    double latencySeconds = 0; // 0 when absent or not a number
    // The stored "ts"; nullopt is the distant past (absent or unparsable).
    std::optional<std::chrono::system_clock::time_point> date;
};

// The folder "Orvane/history" under the application-support folder; created (0700) when missing.
std::filesystem::path directory();

// Appends one dictation to today's file. engine is the engine that produced the text ("apple-on-device"
// or "server-transcription"). A non-finite length or latency is stored as 0.
void append(std::string_view text, double seconds, double latency, std::string_view engine);

// Up to `limit` entries, newest first: day files by modification date, newest first, and the lines of a
// file from the last to the first. Lines that are not objects with a string "text" are skipped, and so is
// every ".jsonl" entry that is not a regular file (a link, a FIFO, a device). The files are read from their
// end, as far as the entries asked for need, and never more than 16 MiB in one call.
std::vector<Utterance> recentUtterances(std::int64_t limit);

// The text of the most recent readable entry; nullopt when there is none.
std::optional<std::string> mostRecentText();

// Deletes the day files last modified more than `days` calendar days ago; below 1 keeps everything.
void purge(std::int64_t days);

// Deletes every entry of the folder, whatever its name or kind, in the order the listing gives them; a
// link is removed, never what it points to. The first entry that cannot be deleted (or a folder that
// cannot be listed) ends the deletion: what is gone stays gone, and the failure's text is returned.
std::optional<std::string> clear();

// A number that changes whenever this process appends to the history or purges a day file from it.
// Readers that derive figures from the history keep them under the revision they were computed at
// instead of reading the files again. Any thread.
std::uint64_t revision();

} // namespace History

} // namespace orvane

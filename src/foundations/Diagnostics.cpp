#include "foundations/Diagnostics.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "foundations/InternetDate.h"
#include "foundations/Log.h"
#include "foundations/Records.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/Uuid.h"

namespace fs = std::filesystem;

namespace orvane {

namespace {

constexpr std::uintmax_t kRotateFrom = 4'000'001;

fs::path timelineFile(int n)
{
    return Log::directory() /
           (n == 0 ? std::string("diagnostics.jsonl") : "diagnostics." + std::to_string(n) + ".jsonl");
}

void rotate()
{
    std::error_code ec;
    fs::remove(timelineFile(3), ec);
    if (fs::exists(timelineFile(2), ec))
        fs::rename(timelineFile(2), timelineFile(3), ec);
    if (fs::exists(timelineFile(1), ec))
        fs::rename(timelineFile(1), timelineFile(2), ec);
    fs::rename(timelineFile(0), timelineFile(1), ec);
}

void write(nlohmann::json record)
{
    Diagnostics::queue().async([record = std::move(record)] {
        const std::string line = jsonText(record) + "\n";
        std::error_code ec;
        const auto size = fs::file_size(timelineFile(0), ec);
        if (!ec && size >= kRotateFrom)
            rotate();
        static FailureNote failures;
        const auto failure = appendRecord(timelineFile(0), line);
        if (failures.isNew(failure)) {
            // Said on standard error, which is the text log once it is installed, and the terminal before.
            std::fprintf(stderr, "orvane: diagnostics record lost: %s\n", failure->c_str());
            std::fflush(stderr);
        }
    });
}

// The first 8 characters of a new UUID's text form, lower-cased.
std::string newIdentifier()
{
    std::string id = platform::newUUID().substr(0, 8);
    for (char& c : id)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

double secondsBetween(std::chrono::system_clock::time_point a, std::chrono::system_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

namespace Diagnostics {

platform::SerialQueue& queue()
{
    static platform::SerialQueue q("app.orvane.diagnostics");
    return q;
}

void event(std::string_view name, nlohmann::json fields)
{
    if (!fields.is_object())
        fields = nlohmann::json::object();
    fields["t"] = InternetDate::formatWithMilliseconds(platform::clock().wallNow());
    fields["kind"] = "event";
    fields["name"] = name;
    write(std::move(fields));
}

Utterance::Utterance() : id(newIdentifier()), started(platform::clock().wallNow()) {}

void Utterance::audio(float level, std::int64_t frameCount)
{
    buffers += 1;
    frames += frameCount;
    sumSquares += static_cast<double>(level) * static_cast<double>(level) * static_cast<double>(frameCount);
    if (peakRMS <= level)
        peakRMS = level;
    if (level < 0.004f)
        silentBuffers += 1;
}

void Utterance::partial(std::string_view text)
{
    const std::string trimmed = platform::Text::trim(text);
    if (trimmed.empty())
        return;
    const auto chars = static_cast<std::int64_t>(platform::Text::length(trimmed));
    if (chars > static_cast<std::int64_t>(platform::Text::length(longest)))
        longest = trimmed;
    if (partials.size() < 120)
        partials.push_back({secondsBetween(started, platform::clock().wallNow()), chars});
}

void Utterance::finish(std::string_view reason, std::string_view finalText, double seconds,
                       const std::optional<std::string>& error)
{
    const auto longestChars = static_cast<std::int64_t>(platform::Text::length(longest));
    const auto finalChars = static_cast<std::int64_t>(platform::Text::length(finalText));
    nlohmann::json timeline = nlohmann::json::array();
    for (const auto& p : partials)
        timeline.push_back({{"t", roundTo(p.at, 3)}, {"chars", p.chars}});

    nlohmann::json record = {
        {"t", InternetDate::formatWithMilliseconds(started)},
        {"kind", "utterance"},
        {"id", id},
        {"reason", reason},
        {"audio_s", roundTo(std::max(secondsBetween(started, platform::clock().wallNow()), 0.001), 3)},
        {"buffers", buffers},
        {"frames", frames},
        {"rms_avg", buffers < 1
                        ? 0.0
                        : roundTo(std::sqrt(sumSquares / static_cast<double>(std::max<std::int64_t>(frames, 1))), 4)},
        {"rms_peak", roundTo(static_cast<double>(peakRMS), 4)},
        {"silent_buffer_pct", buffers < 1 ? 0 : silentBuffers * 100 / buffers},
        {"partials", static_cast<std::int64_t>(partials.size())},
        {"longest_partial_chars", longestChars},
        {"final_chars", finalChars},
        {"reported_seconds", roundTo(seconds, 3)},
        {"error", error.value_or("")},
        {"suspect_truncation", longestChars >= 1 && finalChars < longestChars},
        {"timeline", std::move(timeline)},
        {"audio_seconds_captured", sampleRate > 0 ? roundTo(static_cast<double>(frames) / sampleRate, 2) : 0.0},
    };
    write(std::move(record));
}

void purge(std::int64_t days)
{
    const auto cutoff = retentionCutoff(days);
    if (!cutoff)
        return;
    queue().async([cutoff = *cutoff] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(Log::directory(), ec)) {
            if (entry.path().filename().string().rfind("diagnostics", 0) != 0)
                continue;
            std::error_code timeError;
            const auto modified = fs::last_write_time(entry.path(), timeError);
            if (!timeError && modified < cutoff)
                fs::remove(entry.path(), timeError);
        }
    });
}

void clear()
{
    queue().sync([] {
        std::error_code ec;
        std::vector<fs::path> doomed;
        for (const auto& entry : fs::directory_iterator(Log::directory(), ec))
            if (entry.path().filename().string().rfind("diagnostics", 0) == 0)
                doomed.push_back(entry.path());
        for (const auto& path : doomed)
            fs::remove_all(path, ec);
    });
}

} // namespace Diagnostics

} // namespace orvane

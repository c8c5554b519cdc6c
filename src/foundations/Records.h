#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Helpers shared by the files of records the system appends to: the text log, the diagnostics timeline
// and the history day files.
namespace orvane {

// Appends bytes to a file opened with O_APPEND (created 0600, its folder 0700 when missing), in one
// write when the system allows it. A file whose last byte is not "\n" first gets one, so a line torn by
// a crash never swallows the next record. Only a regular file is written to: a link or anything else at
// that name is refused. Returns why the record is not in the file whole (nothing of it, or a torn part,
// was written), or nothing when it is.
[[nodiscard]] std::optional<std::string> appendRecord(const std::filesystem::path& file, std::string_view bytes);

// The failures of one kind of write, so that each cause is reported once: a write that fails for the
// reason reported last says nothing new, and a write that succeeds lets the next failure be reported
// again. Thread-safe.
class FailureNote {
public:
    // True when `failure` should be reported now; nothing stands for a write that succeeded.
    bool isNew(const std::optional<std::string>& failure);

private:
    std::mutex m_mutex;
    std::optional<std::string> m_last;
};

// JSON text as the platform writer produces it: compact, keys sorted, "/" written as "\/", non-finite
// numbers as null, invalid UTF-8 replaced.
std::string jsonText(const nlohmann::json& value);

// Rounds to the given number of decimals, halves away from zero.
double roundTo(double value, int decimals);

// The cut-off of a retention of `days` days: the moment that many calendar days before now in local time
// (a daylight-saving change does not shift it by an hour), as a file time. nullopt keeps everything: for
// a retention below 1 day, or when the date cannot be computed.
std::optional<std::filesystem::file_time_type> retentionCutoff(std::int64_t days);

// The whole content of a file; nullopt when it cannot be read. For files this process made itself: a
// file the user or anyone else could have put there is read with platform::readRegularFile.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

} // namespace orvane

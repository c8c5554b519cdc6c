#include "foundations/History.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "foundations/InternetDate.h"
#include "foundations/Records.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace orvane::History {

namespace {

std::atomic<std::uint64_t> g_revision{0};

struct DayFile {
    fs::path path;
    std::optional<fs::file_time_type> modified; // nullopt: could not be read
};

// The ".jsonl" entries of the folder (hidden ones too) with their modification dates.
std::vector<DayFile> listDayFiles()
{
    std::vector<DayFile> files;
    const fs::path folder = directory();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return files;
    const int dfd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        const auto dot = name.rfind('.');
        if (dot == std::string_view::npos || dot == 0 || name.substr(dot) != ".jsonl")
            continue;
        DayFile file{folder / name, std::nullopt};
        struct stat st {};
        if (::fstatat(dfd, entry->d_name, &st, 0) == 0) {
            const auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
            file.modified = std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(since)));
        }
        files.push_back(std::move(file));
    }
    ::closedir(dir);
    return files;
}

std::vector<DayFile> dayFilesNewestFirst()
{
    auto files = listDayFiles();
    std::sort(files.begin(), files.end(), [](const DayFile& a, const DayFile& b) {
        if (!a.modified || !b.modified)
            return a.modified.has_value() && !b.modified.has_value();
        return *a.modified > *b.modified;
    });
    return files;
}

double numberOrZero(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    const double value = it->get<double>();
    return std::isfinite(value) ? value : 0;
}

std::optional<Utterance> entryFromLine(std::string_view line)
{
    auto object = nlohmann::json::parse(line, nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    auto text = object.find("text");
    if (text == object.end() || !text->is_string())
        return std::nullopt;
    Utterance entry;
    entry.text = text->get<std::string>();
    if (auto engine = object.find("engine"); engine != object.end() && engine->is_string())
        entry.engine = engine->get<std::string>();
    entry.audioSeconds = numberOrZero(object, "audio_seconds");
    entry.latencySeconds = numberOrZero(object, "latency_seconds");
    if (auto ts = object.find("ts"); ts != object.end() && ts->is_string())
        entry.date = InternetDate::parse(ts->get_ref<const std::string&>());
    return entry;
}

// The non-empty lines of a file, last first.
std::vector<std::string_view> linesLastFirst(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t end = text.size();
    while (end > 0) {
        const auto start = text.rfind('\n', end - 1);
        const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
        if (from < end)
            lines.push_back(text.substr(from, end - from));
        if (start == std::string_view::npos)
            break;
        end = start;
    }
    return lines;
}

std::string dayFileName(std::chrono::system_clock::time_point now)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&t, &local);
    char name[64];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d.jsonl", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return name;
}

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

} // namespace

fs::path directory()
{
    fs::path folder = platform::paths().applicationSupport() / "Orvane" / "history";
    platform::makePrivateDirectories(folder);
    return folder;
}

void append(std::string_view text, double seconds, double latency, std::string_view engine)
{
    const auto now = platform::clock().wallNow();
    nlohmann::json object = {
        {"ts", InternetDate::format(now)},
        {"engine", engine},
        {"audio_seconds", roundTo(finiteOrZero(seconds), 3)},
        {"latency_seconds", roundTo(finiteOrZero(latency), 3)},
        {"text", text},
    };
    appendRecord(directory() / dayFileName(now), jsonText(object) + "\n");
    g_revision.fetch_add(1, std::memory_order_release);
}

std::vector<Utterance> recentUtterances(std::int64_t limit)
{
    std::vector<Utterance> result;
    if (limit <= 0)
        return result;
    for (const auto& file : dayFilesNewestFirst()) {
        auto text = readWholeFile(file.path);
        if (!text)
            continue;
        for (std::string_view line : linesLastFirst(*text)) {
            if (static_cast<std::int64_t>(result.size()) >= limit)
                break;
            if (auto entry = entryFromLine(line))
                result.push_back(std::move(*entry));
        }
        if (static_cast<std::int64_t>(result.size()) >= limit)
            break;
    }
    return result;
}

std::optional<std::string> mostRecentText()
{
    auto recent = recentUtterances(1);
    if (recent.empty())
        return std::nullopt;
    return std::move(recent.front().text);
}

void purge(std::int64_t days)
{
    const auto cutoff = retentionCutoff(days);
    if (!cutoff)
        return;
    for (const auto& file : listDayFiles()) {
        std::error_code ec;
        if (file.modified && *file.modified < *cutoff && fs::remove(file.path, ec))
            g_revision.fetch_add(1, std::memory_order_release);
    }
}

std::optional<std::string> clear()
{
    const fs::path folder = directory();
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec)
        return "The folder " + folder.string() + " could not be listed: " + ec.message() + ".";
    for (const fs::path& entry : entries) {
        // remove_all looks at the entry itself: a link goes, its target stays.
        fs::remove_all(entry, ec);
        g_revision.fetch_add(1, std::memory_order_release);
        if (ec)
            return entry.filename().string() + " could not be deleted: " + ec.message() + ".";
    }
    return std::nullopt;
}

std::uint64_t revision()
{
    return g_revision.load(std::memory_order_acquire);
}

} // namespace orvane::History

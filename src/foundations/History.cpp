#include "foundations/History.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <iterator>
#include <mutex>

#include <nlohmann/json.hpp>

#include "foundations/InternetDate.h"
#include "foundations/Log.h"
#include "foundations/Records.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace orvane::History {

namespace {

std::atomic<std::uint64_t> g_revision{0};

// The readers take the newest entries from the end of the newest day files: a first window of this many
// bytes from a file's end, growing while it holds too few entries, and never more than the budget of
// one call over all files, however large or many the files are.
constexpr std::size_t kFirstWindow = 64 * 1024;
constexpr std::size_t kReadBudget = 16 * 1024 * 1024;

FailureNote& appendFailures()
{
    static FailureNote note;
    return note;
}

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

// Up to `wanted` entries of one day file, newest first, read from its end within `budget`, which shrinks
// by every byte read. Anything but a regular file is skipped unread, as is a file that cannot be read.
std::vector<Utterance> newestEntries(const fs::path& file, std::uint64_t wanted, std::size_t& budget)
{
    std::vector<Utterance> entries;
    std::size_t window = std::min(kFirstWindow, budget);
    while (window > 0) {
        auto end = platform::readRegularFileEnd(file, window);
        if (!end)
            return {};
        budget -= std::min(budget, end.value().bytes.size());
        std::string_view text = end.value().bytes;
        if (!end.value().whole) {
            // The window's first line began before it.
            const std::size_t newline = text.find('\n');
            text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        }
        entries.clear();
        for (std::string_view line : linesLastFirst(text)) {
            if (entries.size() >= wanted)
                break;
            if (auto entry = entryFromLine(line))
                entries.push_back(std::move(*entry));
        }
        if (entries.size() >= wanted || end.value().whole)
            break;
        window = std::min(window * 4, budget);
    }
    return entries;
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
    const auto failure = appendRecord(directory() / dayFileName(now), jsonText(object) + "\n");
    if (appendFailures().isNew(failure))
        Log::write("history append failed: " + *failure);
    g_revision.fetch_add(1, std::memory_order_release);
}

std::vector<Utterance> recentUtterances(std::int64_t limit)
{
    std::vector<Utterance> result;
    if (limit <= 0)
        return result;
    const auto wanted = static_cast<std::uint64_t>(limit);
    std::size_t budget = kReadBudget;
    for (const auto& file : dayFilesNewestFirst()) {
        if (result.size() >= wanted)
            break;
        if (budget == 0) {
            static std::once_flag said;
            std::call_once(said, [] {
                Log::write("history read stopped after " + std::to_string(kReadBudget) +
                           " bytes; older entries not shown");
            });
            break;
        }
        auto entries = newestEntries(file.path, wanted - result.size(), budget);
        std::move(entries.begin(), entries.end(), std::back_inserter(result));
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

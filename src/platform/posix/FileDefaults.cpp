#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "platform/Platform.h"
#include "platform/posix/PosixPlatform.h"

namespace orvane::platform {

namespace {

constexpr char kDataTag[] = "$data";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = bytes[i] << 16;
        if (i + 1 < bytes.size())
            n |= bytes[i + 1] << 8;
        if (i + 2 < bytes.size())
            n |= bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> unbase64(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const char* at = std::char_traits<char>::find(kAlphabet, 64, c);
        if (!at)
            return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(at - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

// Values nest at most this deep in the file, the file's own object counting as the first level. The
// conversions below recurse once per level, so a deeper value is never converted: in the file it makes
// the whole file unreadable, in memory it is left out of the file.
constexpr int kMaxDepth = 64;
// A preferences file is a few kilobytes; one past this size is not a preferences file.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// Data values are binary in memory and tagged objects on disk; everything else is stored as it is.
// Nothing when the value nests deeper than `depth` more levels.
std::optional<nlohmann::json> toDisk(const nlohmann::json& value, int depth)
{
    if (value.is_binary())
        return nlohmann::json{{kDataTag, base64(value.get_binary())}};
    if (!value.is_array() && !value.is_object())
        return value;
    if (depth <= 0)
        return std::nullopt;
    nlohmann::json out = value.is_array() ? nlohmann::json::array() : nlohmann::json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
        auto converted = toDisk(*it, depth - 1);
        if (!converted)
            return std::nullopt;
        if (value.is_array())
            out.push_back(std::move(*converted));
        else
            out[it.key()] = std::move(*converted);
    }
    return out;
}

// The reverse of toDisk, for a value that the parser already held to kMaxDepth.
nlohmann::json fromDisk(const nlohmann::json& value)
{
    if (value.is_object() && value.size() == 1 && value.contains(kDataTag) && value[kDataTag].is_string()) {
        if (auto bytes = unbase64(value[kDataTag].get<std::string>()))
            return nlohmann::json::binary(*bytes);
    }
    if (value.is_array() || value.is_object()) {
        nlohmann::json out = value.is_array() ? nlohmann::json::array() : nlohmann::json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (value.is_array())
                out.push_back(fromDisk(*it));
            else
                out[it.key()] = fromDisk(*it);
        }
        return out;
    }
    return value;
}

// The file's values, or why it cannot be used. A missing file is an empty store.
Result<MemoryDefaults::Values, std::string> parse(const std::string& path)
{
    using R = Result<MemoryDefaults::Values, std::string>;
    auto text = readConfigurationFile(path, kMaxFileBytes);
    if (!text) {
        if (text.error().kind == FileReadError::Kind::missing)
            return MemoryDefaults::Values{};
        return R::failure(text.error().reason);
    }
    // Levels past the limit are dropped while parsing (the tree never grows deep) and fail the file.
    bool tooDeep = false;
    const auto limitDepth = [&tooDeep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth <= kMaxDepth)
            return true;
        tooDeep = true;
        return false;
    };
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text.value(), limitDepth);
    } catch (const nlohmann::json::exception& e) {
        std::string reason = e.what();
        // "[json.exception.parse_error.101] parse error at line 3, column 1: ..." without the bracket.
        if (const auto bracket = reason.find("] "); reason.starts_with("[json.exception") && bracket != reason.npos)
            reason.erase(0, bracket + 2);
        return R::failure(std::move(reason));
    }
    if (tooDeep)
        return R::failure("nested deeper than " + std::to_string(kMaxDepth) + " levels");
    if (!root.is_object())
        return R::failure("not a JSON object");
    MemoryDefaults::Values values;
    for (auto it = root.begin(); it != root.end(); ++it)
        values.insert_or_assign(it.key(), fromDisk(*it));
    return values;
}

// "20260305T091407Z": the moment in UTC, as a file name may carry it.
std::string fileStamp(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Moves the unreadable file aside under a name of its own, never over another file; the name it got, or
// why it could not be moved.
Result<std::string, std::string> keepAside(const std::filesystem::path& file)
{
    using R = Result<std::string, std::string>;
    const std::string base = file.filename().string() + ".unreadable-" + fileStamp(clock().wallNow());
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        const std::filesystem::path kept = file.parent_path() / name;
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                continue;
            return R::failure(std::strerror(errno));
        }
        // Private like the file it was; a link or anything else is left as it is.
        const int fd = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            ::fchmod(fd, 0600);
        if (fd >= 0)
            ::close(fd);
        return name;
    }
    return R::failure("too many files kept aside already");
}

class FileDefaults final : public MemoryDefaults {
public:
    FileDefaults(std::string path, Values values, bool writable, std::function<void(const std::string&)> report)
        : MemoryDefaults(std::move(values)), m_path(std::move(path)), m_writable(writable), m_report(std::move(report))
    {}

private:
    // Writes the whole store again after every change. A write that fails leaves the values in memory for
    // the next change or synchronize() to write.
    void changed(const Values& values) override
    {
        if (!m_writable)
            return;
        const std::filesystem::path target(m_path);
        makePrivateDirectories(target.parent_path());
        nlohmann::json root = nlohmann::json::object();
        for (const auto& [key, value] : values) {
            if (auto converted = toDisk(value, kMaxDepth - 1))
                root[key] = std::move(*converted);
            else if (m_report)
                m_report("preference " + key + " not saved: nested deeper than " + std::to_string(kMaxDepth) +
                         " levels");
        }
        const auto failed =
            replaceConfigurationFile(target, root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
        // Said once for each cause in a row: every change fails alike while the disk stays full.
        if (failed && failed != m_failure && m_report)
            m_report("preferences not saved: " + *failed);
        m_failure = failed;
    }

    void synchronizing(const Values& values) override
    {
        if (m_failure)
            changed(values);
    }

    std::string m_path;
    bool m_writable;
    std::function<void(const std::string&)> m_report;
    std::optional<std::string> m_failure; // why the last write failed; set while values wait to be written
};

} // namespace

std::shared_ptr<Defaults> makeFileDefaults(std::string path, std::function<void(const std::string&)> report)
{
    auto values = parse(path);
    if (values)
        return std::make_shared<FileDefaults>(std::move(path), std::move(values).value(), true, std::move(report));
    const std::string name = std::filesystem::path(path).filename().string();
    auto kept = keepAside(path);
    if (report) {
        if (kept)
            report(name + " could not be read (" + values.error() + "); kept as " + kept.value());
        else
            report(name + " could not be read (" + values.error() + ") nor kept aside (" + kept.error() +
                   "); preferences are not saved until the next launch");
    }
    // A file that could not be moved aside is never written over.
    return std::make_shared<FileDefaults>(std::move(path), MemoryDefaults::Values{}, kept.ok(), std::move(report));
}

} // namespace orvane::platform

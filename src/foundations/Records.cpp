#include "foundations/Records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace orvane {

namespace {

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

bool appendRecord(const fs::path& file, std::string_view bytes)
{
    int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == ENOENT) {
        platform::makePrivateDirectories(file.parent_path());
        fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (fd < 0)
        return false;
    // A torn last record gets its line ended first, in a write of its own.
    struct stat st {};
    char last = '\n';
    bool ok = true;
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        ok = writeAll(fd, "\n");
    ok = ok && writeAll(fd, bytes);
    ::close(fd);
    return ok;
}

std::string jsonText(const nlohmann::json& value)
{
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '/')
            out += '\\';
        out += c;
    }
    return out;
}

double roundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Now minus `days` calendar days in local time, so a daylight-saving change does not shift it by an hour.
std::optional<fs::file_time_type> retentionCutoff(std::int64_t days)
{
    if (days < 1)
        return std::nullopt;
    const auto now = platform::clock().wallNow();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (!::localtime_r(&t, &local))
        return std::nullopt;
    local.tm_mday -= static_cast<int>(std::min<std::int64_t>(days, 1'000'000));
    local.tm_isdst = -1;
    const std::time_t cut = std::mktime(&local);
    if (cut == static_cast<std::time_t>(-1))
        return std::nullopt;
    const auto sys = std::chrono::system_clock::from_time_t(cut) + (now - std::chrono::system_clock::from_time_t(t));
    return std::chrono::file_clock::from_sys(sys);
}

std::optional<std::string> readWholeFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return text.str();
}

} // namespace orvane

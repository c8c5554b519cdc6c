#include "foundations/Records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace orvane {

namespace {

// 0 when every byte went out, else the error of the write that failed.
int writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int openForAppend(const fs::path& file)
{
    // O_NONBLOCK: a FIFO at that name is refused at once (no reader) or found by fstat, never waited on.
    return ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
}

std::string openFailure(const fs::path& file, int error)
{
    const std::string name = file.filename().string();
    if (error == ELOOP)
        return name + " is a symbolic link";
    return name + ": " + std::strerror(error);
}

} // namespace

std::optional<std::string> appendRecord(const fs::path& file, std::string_view bytes)
{
    int fd = openForAppend(file);
    if (fd < 0 && errno == ENOENT) {
        platform::makePrivateDirectories(file.parent_path());
        fd = openForAppend(file);
    }
    if (fd < 0)
        return openFailure(file, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return file.filename().string() + " is not a regular file";
    }
    // A torn last record gets its line ended first, in a write of its own.
    char last = '\n';
    int error = 0;
    if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        error = writeAll(fd, "\n");
    if (error == 0)
        error = writeAll(fd, bytes);
    ::close(fd);
    if (error != 0)
        return file.filename().string() + ": " + std::strerror(error);
    return std::nullopt;
}

bool FailureNote::isNew(const std::optional<std::string>& failure)
{
    std::lock_guard lock(m_mutex);
    const bool isNew = failure && failure != m_last;
    m_last = failure;
    return isNew;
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

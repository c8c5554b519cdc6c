#include "foundations/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <vector>

#include "foundations/InternetDate.h"
#include "foundations/Records.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace orvane {

namespace {

constexpr std::uintmax_t kRotateAbove = 1'000'000;
constexpr int kKeptCopies = 5;

fs::path logFile()
{
    return Log::directory() / "orvane.log";
}
fs::path copyFile(int n)
{
    return Log::directory() / ("orvane." + std::to_string(n) + ".log");
}

// Lines waiting for the queue. A writer appends under the lock and queues one flush when the buffer was
// empty, so a burst of lines costs one open, one write and one close, and a call stays cheap.
struct Pending {
    std::mutex mutex;
    std::string lines;
};
Pending& pending()
{
    static Pending p;
    return p;
}

void flushPending()
{
    std::string lines;
    {
        std::lock_guard lock(pending().mutex);
        lines.swap(pending().lines);
    }
    if (!lines.empty())
        appendRecord(logFile(), lines);
}

void rotate()
{
    std::error_code ec;
    const auto size = fs::file_size(logFile(), ec);
    if (ec || size <= kRotateAbove)
        return;
    fs::remove(copyFile(kKeptCopies), ec);
    for (int i = kKeptCopies - 1; i >= 1; --i)
        if (fs::exists(copyFile(i), ec))
            fs::rename(copyFile(i), copyFile(i + 1), ec);
    fs::rename(logFile(), copyFile(1), ec);
}

std::vector<fs::path> rotatedFilesNewestFirst()
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (int i = 0; i <= kKeptCopies; ++i) {
        fs::path f = i == 0 ? logFile() : copyFile(i);
        if (fs::exists(f, ec))
            files.push_back(std::move(f));
    }
    return files;
}

// The last `limit` bytes of a file (all of it when it is shorter); nullopt when it cannot be read.
std::optional<std::string> readEnd(const fs::path& file, std::int64_t limit, bool& cut)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const std::int64_t size = in.tellg();
    cut = size > limit;
    const std::int64_t take = cut ? limit : size;
    std::string bytes(static_cast<std::size_t>(take), '\0');
    in.seekg(size - take);
    in.read(bytes.data(), take);
    if (!in)
        return std::nullopt;
    return bytes;
}

} // namespace

namespace Log {

fs::path directory()
{
    fs::path folder = platform::paths().applicationSupport() / "Orvane" / "logs";
    platform::makePrivateDirectories(folder);
    return folder;
}

platform::SerialQueue& queue()
{
    static platform::SerialQueue q("app.orvane.log");
    return q;
}

void install()
{
    install(Rotation::rotate);
}

void install(Rotation rotation)
{
    if (rotation == Rotation::rotate)
        rotate();
    const fs::path file = logFile();
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600); // a log written by an older build may still be readable by others
    if (fd != STDERR_FILENO) {
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
}

void write(std::string_view message)
{
    const std::string stamp = InternetDate::format(platform::clock().wallNow());
    bool schedule;
    {
        auto& p = pending();
        std::lock_guard lock(p.mutex);
        schedule = p.lines.empty();
        p.lines.reserve(p.lines.size() + stamp.size() + message.size() + 2);
        p.lines += stamp;
        p.lines += ' ';
        p.lines += message;
        p.lines += '\n';
    }
    if (schedule)
        queue().async(flushPending);
}

std::string tail(std::int64_t bytes)
{
    std::string result;
    queue().sync([&] {
        flushPending();
        std::int64_t remaining = bytes;
        std::vector<std::string> pieces;
        bool anyCut = false;
        for (const auto& file : rotatedFilesNewestFirst()) {
            if (remaining <= 0)
                continue;
            bool cut = false;
            auto taken = readEnd(file, remaining, cut);
            if (!taken)
                continue;
            anyCut = anyCut || cut;
            remaining -= static_cast<std::int64_t>(taken->size());
            pieces.push_back(platform::Text::repairUtf8(*taken));
        }
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
            result += *it;
        if (anyCut) {
            if (auto newline = result.find('\n'); newline != std::string::npos)
                result.erase(0, newline + 1);
        }
    });
    return result;
}

} // namespace Log

} // namespace orvane

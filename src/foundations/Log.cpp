#include "foundations/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The log cannot log about itself: its own failures go to standard error, once per cause.
void sayOnStandardError(const std::string& message)
{
    std::fprintf(stderr, "orvane: %s\n", message.c_str());
    std::fflush(stderr);
}

void flushPending()
{
    std::string lines;
    {
        std::lock_guard lock(pending().mutex);
        lines.swap(pending().lines);
    }
    if (lines.empty())
        return;
    static FailureNote failures;
    const auto failure = appendRecord(logFile(), lines);
    if (failures.isNew(failure))
        sayOnStandardError("log lines lost: " + *failure);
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

// The last `limit` bytes of a file (all of it when it is shorter); nullopt when it cannot be read or is
// not a regular file (a FIFO planted among the copies must not block the reader).
std::optional<std::string> readEnd(const fs::path& file, std::int64_t limit, bool& cut)
{
    auto end = platform::readRegularFileEnd(file, static_cast<std::size_t>(limit));
    if (!end)
        return std::nullopt;
    cut = !end.value().whole;
    return std::move(end.value().bytes);
}

// A message as one line of the log: control characters (C0, DEL, C1) become "\x" and two hex digits,
// and the Unicode line and paragraph separators "\u2028" and "\u2029", so that no message can end its line
// early or forge the next one. Any other byte, including one that is not UTF-8 (a path), stays as it is.
void appendEscaped(std::string& out, std::string_view message)
{
    static constexpr char kHex[] = "0123456789abcdef";
    auto hex = [&out](unsigned char c) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    };
    std::size_t plain = 0; // the start of the bytes not yet appended, which need no escape
    for (std::size_t i = 0; i < message.size(); ++i) {
        const auto c = static_cast<unsigned char>(message[i]);
        if (c >= 0x20 && c != 0x7f && c != 0xc2 && c != 0xe2)
            continue;
        const auto next = i + 1 < message.size() ? static_cast<unsigned char>(message[i + 1]) : 0;
        const bool control = c < 0x20 || c == 0x7f;
        const bool c1 = c == 0xc2 && next >= 0x80 && next <= 0x9f; // U+0080 ... U+009F
        const bool separator = c == 0xe2 && next == 0x80 && i + 2 < message.size() &&
                               (message[i + 2] == '\xa8' || message[i + 2] == '\xa9'); // U+2028, U+2029
        if (!control && !c1 && !separator)
            continue;
        out.append(message.substr(plain, i - plain));
        if (control) {
            hex(c);
        } else if (c1) {
            hex(next);
            ++i;
        } else {
            out += message[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
            i += 2;
        }
        plain = i + 1;
    }
    out.append(message.substr(plain));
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
    // Never a link, and never a FIFO or a device that would block the launch or swallow the log.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    std::string refusal;
    struct stat st {};
    if (fd < 0)
        refusal = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
    else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        refusal = "not a regular file";
    if (!refusal.empty()) {
        if (fd >= 0)
            ::close(fd);
        sayOnStandardError(file.string() + " could not be opened (" + refusal +
                           "); standard error is not sent into the log");
        return;
    }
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
        appendEscaped(p.lines, message);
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

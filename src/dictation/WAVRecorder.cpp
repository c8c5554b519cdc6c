#include "dictation/WAVRecorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundations/Log.h"
#include "foundations/Records.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/Uuid.h"

namespace fs = std::filesystem;

namespace orvane {

namespace {

// Writes `size` bytes at `offset`, retrying after a signal and after a short write. Returns the bytes
// written, fewer than `size` when a write failed (disk full, file too large); `error` then says why.
std::size_t writeAt(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset, int* error = nullptr)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (error)
                *error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Cuts the file to `size` bytes; false when that failed (the caller has no error path for it).
bool truncateTo(int fd, std::uint64_t size)
{
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

void put32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr std::uint64_t kHeaderSize = 44;

} // namespace

WAVRecorder::WAVRecorder(fs::path url, const platform::AudioFormat& sourceFormat)
    : url(std::move(url)), sourceFormat(sourceFormat), converter(platform::makeAudioConverter(sourceFormat))
{}

WAVRecorder::~WAVRecorder()
{
    if (handle >= 0)
        ::close(handle);
}

std::unique_ptr<WAVRecorder> WAVRecorder::create(const platform::AudioFormat& sourceFormat)
{
    // The output format is a fixed description here and cannot fail to exist; an unconvertible source
    // format leaves `converter` empty, which does not fail creation.
    const fs::path folder = platform::paths().privateTemp();
    std::unique_ptr<WAVRecorder> recorder(
        new WAVRecorder(folder / ("orvane-" + platform::newUUID() + ".wav"), sourceFormat));
    recorder->handle = ::open(recorder->url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (recorder->handle < 0)
        return nullptr;
    // Reserve the header. Samples are written at 44 + byteCount whatever becomes of this write, and the
    // real header replaces it in finish().
    const auto provisional = header(0);
    writeAt(recorder->handle, provisional.data(), provisional.size(), 0);
    return recorder;
}

void WAVRecorder::append(const platform::AudioBuffer& buffer)
{
    std::lock_guard<std::mutex> guard(lock);
    convert(&buffer, false);
}

void WAVRecorder::convert(const platform::AudioBuffer* buffer, bool endOfStream)
{
    if (handle < 0)
        return;
    if (buffer && !(buffer->format() == sourceFormat)) {
        if (converter)
            if (auto tail = converter->flush())
                write(tail.value());
        sourceFormat = buffer->format();
        converter = platform::makeAudioConverter(sourceFormat);
    }
    if (!converter)
        return;
    if (!buffer && !endOfStream)
        return;
    auto samples = buffer ? converter->convert(*buffer) : converter->flush();
    if (!samples)
        return; // this chunk is lost; later buffers go on normally
    write(samples.value());
}

void WAVRecorder::write(const std::vector<std::int16_t>& samples)
{
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        put16(&bytes[2 * i], static_cast<std::uint16_t>(samples[i]));
    const std::size_t room = static_cast<std::size_t>(maximumByteCount - byteCount);
    const std::size_t wanted = std::min(bytes.size(), room);
    if (wanted == 0 || cut)
        return;
    int error = 0;
    const std::size_t written = writeAt(handle, bytes.data(), wanted, kHeaderSize + byteCount, &error);
    // Count whole samples only. A dangling odd byte is cut off again; finish() truncates the file to what
    // byteCount says.
    byteCount += written & ~std::size_t{1};
    if (written % 2 != 0)
        truncateTo(handle, kHeaderSize + byteCount);
    if (written < wanted) {
        // The recording ends here: audio after a gap would run the words together. What is on disk is
        // still uploaded.
        cut = true;
        const double seconds = roundTo(static_cast<double>(byteCount) / (2.0 * sampleRate), 3);
        Log::write("recording cut at " + platform::Text::shortestDecimal(seconds) + " s: " + std::strerror(error));
    }
}

std::optional<fs::path> WAVRecorder::finish()
{
    std::lock_guard<std::mutex> guard(lock);
    convert(nullptr, true);
    if (handle < 0)
        return std::nullopt;
    // Failures below are ignored: the recorder has no error path, and the size check decides.
    const auto bytes = header(static_cast<std::uint32_t>(byteCount));
    writeAt(handle, bytes.data(), bytes.size(), 0);
    truncateTo(handle, kHeaderSize + byteCount);
    ::close(handle);
    handle = -1;
    if (byteCount <= minimumByteCount) {
        ::unlink(url.c_str());
        return std::nullopt;
    }
    return url;
}

std::array<std::uint8_t, 44> WAVRecorder::header(std::uint32_t byteCount)
{
    std::array<std::uint8_t, 44> h{};
    auto tag = [&h](std::size_t at, const char(&text)[5]) {
        for (std::size_t i = 0; i < 4; ++i)
            h[at + i] = static_cast<std::uint8_t>(text[i]);
    };
    tag(0, "RIFF");
    put32(&h[4], byteCount + 36);
    tag(8, "WAVE");
    tag(12, "fmt ");
    put32(&h[16], 16);             // format chunk size
    put16(&h[20], 1);              // PCM
    put16(&h[22], 1);              // channels
    put32(&h[24], sampleRate);     // sample rate
    put32(&h[28], sampleRate * 2); // byte rate
    put16(&h[32], 2);              // block align
    put16(&h[34], 16);             // bits per sample
    tag(36, "data");
    put32(&h[40], byteCount);
    return h;
}

std::size_t removeStaleRecordings(std::chrono::system_clock::time_point startedAt)
{
    const fs::path folder = platform::paths().privateTemp();
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& file = it->path();
        const std::string name = file.filename().string();
        if (!name.starts_with("orvane-") || !name.ends_with(".wav"))
            continue;
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        const auto written =
            std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        if (written >= startedAt)
            continue;
        // unlink never follows a link: at worst it removes an entry that has changed since, never its target.
        if (::unlink(file.c_str()) == 0)
            ++removed;
    }
    if (removed > 0)
        Log::write("removed stale recordings: " + std::to_string(removed));
    return removed;
}

} // namespace orvane

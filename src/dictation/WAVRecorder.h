#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/AudioBuffer.h"
#include "platform/AudioConverter.h"

namespace orvane {

// Records one server dictation: converts every captured buffer to 16 kHz mono signed 16-bit PCM, appends
// the samples to "orvane-<uuid>.wav" in the private temp folder, and on finish() writes the 44-byte
// RIFF/WAVE header and hands back the file, or deletes it when it holds too little audio.
//
// Threads: append() runs on the audio tap's thread, finish() on the main thread; `lock` makes each append
// and the whole of finish() atomic with respect to one another. The file outlives the recorder: destroying
// it closes the file if still open and deletes nothing; whoever received the path deletes the file.
class WAVRecorder {
public:
    // 16000 Hz: 32000 bytes a second.
    static constexpr std::uint32_t sampleRate = 16000;
    // A recording of this many sample bytes or fewer (an eighth of a second) is dropped by finish().
    static constexpr std::uint64_t minimumByteCount = 4000;
    // The largest sample byte count the header's 32-bit sizes can describe, rounded down to whole samples;
    // samples beyond it are not written.
    static constexpr std::uint64_t maximumByteCount = (0xFFFFFFFFull - 36) & ~1ull;

    // A recorder for buffers of sourceFormat, with its file created (0600, never following or replacing an
    // existing entry) and the header's 44 bytes reserved; nullptr when the file cannot be created. A format
    // that cannot be converted still gives a recorder: it records nothing and its finish() returns none.
    static std::unique_ptr<WAVRecorder> create(const platform::AudioFormat& sourceFormat);
    ~WAVRecorder();
    WAVRecorder(const WAVRecorder&) = delete;
    WAVRecorder& operator=(const WAVRecorder&) = delete;

    // Converts one buffer and appends its samples. Ignored after finish(). A conversion error loses that
    // buffer's audio only; a write that fails ends the recording where it is, with the log line
    // "recording cut at <seconds> s: <reason>", and finish() hands back what was recorded. A buffer of another format
    // (the input changed during the dictation) ends the stream of the old format and goes on in the new one, so nothing
    // recorded after a route change is lost.
    void append(const platform::AudioBuffer& buffer);

    // Flushes the converter, writes the header and closes the file. Returns the file's path, or none when
    // it holds minimumByteCount sample bytes or fewer (the file is then deleted) or when the recorder has
    // already finished. After it the recorder writes nothing more.
    std::optional<std::filesystem::path> finish();

    // The canonical 44-byte header of a 16 kHz mono 16-bit PCM file holding byteCount sample bytes.
    static std::array<std::uint8_t, 44> header(std::uint32_t byteCount);

private:
    WAVRecorder(std::filesystem::path url, const platform::AudioFormat& sourceFormat);
    // With `lock` held: converts `buffer` (or, without one, flushes at the end of the stream) and writes
    // the resulting samples.
    void convert(const platform::AudioBuffer* buffer, bool endOfStream);
    // With `lock` held: writes the samples after those already on disk.
    void write(const std::vector<std::int16_t>& samples);

    const std::filesystem::path url;
    platform::AudioFormat sourceFormat;
    // Signed 16-bit integer samples, interleaved, at this rate and channel count.
    const platform::AudioFormat outputFormat{sampleRate, 1};
    // From sourceFormat to outputFormat; none when the format cannot be converted.
    std::unique_ptr<platform::AudioConverter> converter;
    std::mutex lock;
    int handle = -1; // open for writing from creation until finish(); -1 after
    // PCM bytes on disk after the header; always even, so the samples stay aligned.
    std::uint64_t byteCount = 0;
    // A write failed (a full disk): nothing more is written, and the log said where the recording ends.
    bool cut = false;
};

// Removes this user's recordings ("orvane-*.wav" regular files; links are not followed) from the private temp
// folder when they were last written before `startedAt`, the start of the running process: what an earlier
// run left behind. Logs one line with the count when it removed any. Returns the count. Call it only while
// no other copy of the application can be recording.
std::size_t removeStaleRecordings(std::chrono::system_clock::time_point startedAt);

} // namespace orvane

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "LogSince.h"
#include "TestPlatform.h"
#include "dictation/WAVRecorder.h"
#include "foundations/Log.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

const fs::path kLibrivox = "/usr/share/pocketsphinx/test/data/librivox";

using Bytes = std::vector<std::uint8_t>;

Bytes readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t le16(const Bytes& b, std::size_t at)
{
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

std::string tag(const Bytes& b, std::size_t at)
{
    return std::string(b.begin() + long(at), b.begin() + long(at + 4));
}

std::vector<std::int16_t> samplesOf(const Bytes& b, std::size_t at, std::size_t size)
{
    std::vector<std::int16_t> samples(size / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(le16(b, at + 2 * i));
    return samples;
}

// Reads a 16-bit PCM WAV file by walking its RIFF chunks (inputs may carry chunks besides "fmt " and
// "data").
struct Wav {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::vector<std::int16_t> samples;
};
std::optional<Wav> readWav(const fs::path& path)
{
    const Bytes b = readBytes(path);
    if (b.size() < 12 || tag(b, 0) != "RIFF" || tag(b, 8) != "WAVE")
        return std::nullopt;
    Wav wav;
    bool pcm16 = false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t size = le32(b, at + 4);
        const std::size_t body = at + 8;
        if (body + size > b.size())
            return std::nullopt;
        if (tag(b, at) == "fmt " && size >= 16) {
            pcm16 = le16(b, body) == 1 && le16(b, body + 14) == 16;
            wav.channels = le16(b, body + 2);
            wav.rate = le32(b, body + 4);
        } else if (tag(b, at) == "data") {
            if (!pcm16)
                return std::nullopt;
            wav.samples = samplesOf(b, body, size);
            return wav;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// Reads a finished recording by fixed offsets, checking every field of the canonical 44-byte header
// against the file's real length; returns the samples.
std::vector<std::int16_t> readRecording(const fs::path& path)
{
    const Bytes b = readBytes(path);
    if (b.size() < 44) {
        ADD_FAILURE() << path << " is " << b.size() << " bytes";
        return {};
    }
    EXPECT_EQ(tag(b, 0), "RIFF");
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(tag(b, 8), "WAVE");
    EXPECT_EQ(tag(b, 12), "fmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1u);     // PCM
    EXPECT_EQ(le16(b, 22), 1u);     // mono
    EXPECT_EQ(le32(b, 24), 16000u); // Hz
    EXPECT_EQ(le32(b, 28), 32000u); // bytes a second
    EXPECT_EQ(le16(b, 32), 2u);     // block align
    EXPECT_EQ(le16(b, 34), 16u);    // bits
    EXPECT_EQ(tag(b, 36), "data");
    EXPECT_EQ(le32(b, 40), b.size() - 44);
    EXPECT_EQ(b.size() % 2, 0u);
    return samplesOf(b, 44, b.size() - 44);
}

// Feeds the channels as buffers of 2048 frames (the last one shorter), the way the capture tap does.
void feed(WAVRecorder& recorder, double rate, const std::vector<std::vector<float>>& channels)
{
    const std::size_t frames = channels.front().size();
    for (std::size_t at = 0; at < frames; at += 2048) {
        std::vector<std::vector<float>> part;
        for (const auto& c : channels)
            part.emplace_back(c.begin() + long(at), c.begin() + long(std::min(frames, at + 2048)));
        recorder.append(platform::AudioBuffer::fromChannels(rate, std::move(part)));
    }
}

std::vector<float> toFloat(const std::vector<std::int16_t>& samples)
{
    std::vector<float> out;
    for (std::int16_t s : samples)
        out.push_back(static_cast<float>(s) / 32768.0f);
    return out;
}

std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    return files;
}

// "orvane-" + a version 4 UUID in lower-case text form + ".wav".
bool isRecordingName(const std::string& name)
{
    const std::string prefix = "orvane-", suffix = ".wav";
    if (name.size() != prefix.size() + 36 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const std::string uuid = name.substr(prefix.size(), 36);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (uuid[i] >= '0' && uuid[i] <= '9') || (uuid[i] >= 'A' && uuid[i] <= 'F');
        if (dash ? uuid[i] != '-' : !hex)
            return false;
    }
    return uuid[14] == '4' && std::string("89AB").find(uuid[19]) != std::string::npos;
}

class WAVRecorderTest : public ::testing::Test {
protected:
    fs::path temp() const { return platform::paths().privateTemp(); }
    test::TestPlatform platform;
};

} // namespace

TEST_F(WAVRecorderTest, HeaderIsTheCanonicalLayout)
{
    // clang-format off
    const std::array<std::uint8_t, 44> expected = {
        'R', 'I', 'F', 'F', 0x24, 0x7D, 0x00, 0x00,  // 32000 + 36
        'W', 'A', 'V', 'E',
        'f', 'm', 't', ' ', 16, 0, 0, 0,             // format chunk of 16 bytes
        1, 0, 1, 0,                                  // PCM, mono
        0x80, 0x3E, 0, 0, 0x00, 0x7D, 0, 0,          // 16000 Hz, 32000 bytes a second
        2, 0, 16, 0,                                 // block align, bits per sample
        'd', 'a', 't', 'a', 0x00, 0x7D, 0, 0,        // 32000 sample bytes
    };
    // clang-format on
    EXPECT_EQ(WAVRecorder::header(32000), expected);
    const auto largest = WAVRecorder::header(static_cast<std::uint32_t>(WAVRecorder::maximumByteCount));
    const Bytes b(largest.begin(), largest.end());
    EXPECT_EQ(le32(b, 4), 0xFFFFFFFEu);
    EXPECT_EQ(le32(b, 40), 0xFFFFFFFEu - 36);
}

// 16 kHz mono needs no resampling: every sample of the speech recordings comes back.
TEST_F(WAVRecorderTest, RecordsSixteenKilohertzSpeechSampleForSample)
{
    std::set<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(kLibrivox))
        if (entry.path().extension() == ".wav")
            inputs.insert(entry.path());
    ASSERT_EQ(inputs.size(), 5u) << "pocketsphinx-testdata is missing";

    for (const auto& input : inputs) {
        const auto wav = readWav(input);
        ASSERT_TRUE(wav) << input;
        ASSERT_EQ(wav->rate, 16000u);
        ASSERT_EQ(wav->channels, 1u);

        auto recorder = WAVRecorder::create({16000, 1});
        ASSERT_TRUE(recorder);
        feed(*recorder, 16000, {toFloat(wav->samples)});
        const auto file = recorder->finish();
        ASSERT_TRUE(file) << input;
        EXPECT_EQ(file->parent_path(), temp());

        const auto recorded = readRecording(*file);
        ASSERT_EQ(recorded.size(), wav->samples.size()) << input;
        int worst = 0;
        for (std::size_t i = 0; i < recorded.size(); ++i)
            worst = std::max(worst, std::abs(int(recorded[i]) - int(wav->samples[i])));
        EXPECT_LE(worst, 1) << input;
        fs::remove(*file);
    }
}

TEST_F(WAVRecorderTest, RecordsA48KilohertzStereoToneAt16KilohertzMono)
{
    const double hz = 440;
    std::vector<float> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * double(i) / 48000));

    auto recorder = WAVRecorder::create({48000, 2});
    ASSERT_TRUE(recorder);
    feed(*recorder, 48000, {tone, tone});
    const auto file = recorder->finish();
    ASSERT_TRUE(file);
    EXPECT_NEAR(double(fs::file_size(*file)), 44 + 32000, 4);

    const auto samples = readRecording(*file);
    EXPECT_NEAR(double(samples.size()) / 16000, 1.0, 0.001);
    // The frequency from the rising zero crossings of the steady part.
    std::vector<std::size_t> rising;
    for (std::size_t i = 1000; i + 1000 < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
            rising.push_back(i);
    ASSERT_GE(rising.size(), 2u);
    const double measured = double(rising.size() - 1) * 16000 / double(rising.back() - rising.front());
    EXPECT_NEAR(measured, hz, 0.5);
    const auto peak = *std::max_element(samples.begin() + 1000, samples.end() - 1000);
    EXPECT_NEAR(peak, 0.5 * 32768, 200);
}

// 4000 sample bytes (an eighth of a second) or fewer are dropped, file and all.
TEST_F(WAVRecorderTest, KeepsOnlyRecordingsOfMoreThan4000Bytes)
{
    struct Case {
        std::size_t samples;
        bool kept;
    };
    for (const auto& c : {Case{2000, false}, Case{2001, true}, Case{0, false}}) {
        auto recorder = WAVRecorder::create({16000, 1});
        ASSERT_TRUE(recorder);
        if (c.samples > 0)
            feed(*recorder, 16000, {std::vector<float>(c.samples, 0.25f)});
        const auto file = recorder->finish();
        EXPECT_EQ(file.has_value(), c.kept) << c.samples;
        if (file) {
            EXPECT_EQ(fs::file_size(*file), 44 + 2 * c.samples);
            EXPECT_EQ(readRecording(*file), std::vector<std::int16_t>(c.samples, 8192));
            fs::remove(*file);
        }
        EXPECT_TRUE(filesIn(temp()).empty()) << c.samples;
    }
}

TEST_F(WAVRecorderTest, AFinishedRecorderWritesNothingMore)
{
    auto recorder = WAVRecorder::create({16000, 1});
    ASSERT_TRUE(recorder);
    const std::vector<float> speech(8000, 0.1f);
    feed(*recorder, 16000, {speech});
    const auto file = recorder->finish();
    ASSERT_TRUE(file);
    const Bytes finished = readBytes(*file);

    EXPECT_FALSE(recorder->finish());
    feed(*recorder, 16000, {speech});
    EXPECT_FALSE(recorder->finish());
    EXPECT_EQ(readBytes(*file), finished);

    // Destroying the recorder leaves the file to whoever received it.
    recorder.reset();
    EXPECT_TRUE(fs::exists(*file));
}

TEST_F(WAVRecorderTest, AnUnconvertibleFormatRecordsNothing)
{
    for (const platform::AudioFormat format : {platform::AudioFormat{0, 1}, platform::AudioFormat{48000, 0}}) {
        auto recorder = WAVRecorder::create(format);
        ASSERT_TRUE(recorder) << format.sampleRate << " Hz, " << format.channels << " channels";
        recorder->append(platform::AudioBuffer(format, 20000));
        EXPECT_EQ(fs::file_size(filesIn(temp()).at(0)), 44u);
        EXPECT_FALSE(recorder->finish());
        EXPECT_TRUE(filesIn(temp()).empty());
    }
}

TEST_F(WAVRecorderTest, GoesOnRecordingWhenTheInputFormatChanges)
{
    // Half a second at 48 kHz stereo, then the input changes to 16 kHz mono for another half second.
    auto recorder = WAVRecorder::create({48000, 2});
    ASSERT_TRUE(recorder);
    feed(*recorder, 48000, std::vector<std::vector<float>>(2, std::vector<float>(24000, 0.25f)));
    feed(*recorder, 16000, {std::vector<float>(8000, 0.25f)});
    const auto file = recorder->finish();
    ASSERT_TRUE(file);
    const auto samples = readRecording(*file);
    EXPECT_NEAR(static_cast<double>(samples.size()), 16000.0, 400.0);
    EXPECT_NEAR(samples[samples.size() / 4], 0.25 * 32767, 400);
    EXPECT_NEAR(samples[samples.size() * 3 / 4], 0.25 * 32767, 400);
}

TEST_F(WAVRecorderTest, CreatesAPrivateUniquelyNamedFileWithTheHeaderReserved)
{
    auto first = WAVRecorder::create({48000, 1});
    auto second = WAVRecorder::create({48000, 1});
    ASSERT_TRUE(first && second);
    const auto files = filesIn(temp());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0], files[1]);
    for (const auto& file : files) {
        EXPECT_TRUE(isRecordingName(file.filename().string())) << file;
        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
        EXPECT_EQ(st.st_size, 44);
    }
}

// Start-up removes this user's recordings written before the process started, and nothing else: not a
// newer recording, not another name, not a folder, and through a link neither the link nor its target.
TEST_F(WAVRecorderTest, StaleRecordingsAreRemovedAndNothingElse)
{
    const auto started = platform.clock().wallNow();
    auto writtenAt = [](const fs::path& entry, std::chrono::system_clock::time_point when) {
        const auto since = when.time_since_epoch();
        const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
        const timespec stamp{
            static_cast<time_t>(whole.count()),
            static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole).count())};
        const timespec times[2] = {stamp, stamp};
        ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << entry;
    };
    const fs::path outside = platform.root() / "orvane-elsewhere.wav";
    std::ofstream(outside) << "RIFF";
    fs::create_directory(temp() / "orvane-folder.wav");
    fs::create_symlink(outside, temp() / "orvane-link.wav");
    for (const char* name : {"orvane-one.wav", "orvane-two.wav", "orvane-newer.wav", "notes.wav", "orvane-one.txt"})
        std::ofstream(temp() / name) << "RIFF";
    const auto before = started - std::chrono::hours(1);
    for (const char* name :
         {"orvane-one.wav", "orvane-two.wav", "notes.wav", "orvane-one.txt", "orvane-folder.wav", "orvane-link.wav"})
        writtenAt(temp() / name, before);
    writtenAt(outside, before);
    writtenAt(temp() / "orvane-newer.wav", started + std::chrono::seconds(1));

    EXPECT_EQ(removeStaleRecordings(started), 2u);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"orvane-newer.wav", "notes.wav", "orvane-one.txt", "orvane-folder.wav",
                                           "orvane-link.wav"}));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(removeStaleRecordings(started), 0u);
    Log::queue().sync([] {}); // the count's log line is written before the test's folder goes
}

TEST_F(WAVRecorderTest, CreationFailsWhenTheFileCannotBeMade)
{
    // The private temp folder's place is taken by a plain file.
    fs::remove_all(temp());
    std::ofstream(platform.root() / "tmp") << "not a folder";
    EXPECT_EQ(WAVRecorder::create({48000, 1}), nullptr);
}

// When the disk takes only part of a write, the recorder counts the whole samples that reached it, drops
// a dangling odd byte, says in the log where the recording ends, and the header describes exactly what
// the file holds.
TEST_F(WAVRecorderTest, AShortWriteKeepsHeaderAndSamplesInStep)
{
    test::LogSince log("short write");
    std::vector<std::int16_t> speech(10000);
    for (std::size_t i = 0; i < speech.size(); ++i)
        speech[i] = static_cast<std::int16_t>(int((i * 7919) % 65536) - 32768);
    auto recorder = WAVRecorder::create({16000, 1});
    ASSERT_TRUE(recorder);

    // Files may grow to 5045 bytes: the second buffer's write stops after an odd 905 of its 4096 bytes.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 44 + 5001;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    feed(*recorder, 16000, {toFloat(speech)});
    const auto file = recorder->finish();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(file);
    EXPECT_EQ(fs::file_size(*file), 44u + 5000);
    EXPECT_EQ(readRecording(*file), std::vector<std::int16_t>(speech.begin(), speech.begin() + 2500));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"recording cut at 0.156 s: File too large"});
}

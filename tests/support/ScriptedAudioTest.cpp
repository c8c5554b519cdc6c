// The scripted audio fake: controller tests lean on how it cuts, converts and routes audio and on its
// script of failures, so a fault here would make them pass or fail for the wrong reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>

#include "ScriptedAudio.h"
#include "TestPlatform.h"

namespace orvane {
namespace {

using platform::AudioBufferRef;
using platform::AudioFormat;
using test::ScriptedAudio;

struct Taps {
    std::vector<AudioBufferRef> buffers;
    std::function<void(const AudioBufferRef&)> tap()
    {
        return [this](const AudioBufferRef& buffer) { buffers.push_back(buffer); };
    }
};

void writeLE(std::ofstream& out, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A WAV file with a LIST chunk before its samples; `cut` bytes are missing from its end.
void writeWAV(const std::filesystem::path& path, int format, int bits, int channels, std::uint32_t rate,
              const std::vector<std::uint32_t>& samples, std::size_t cut = 0)
{
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size()) * static_cast<std::uint32_t>(bits / 8);
    std::ofstream out(path, std::ios::binary);
    out << "RIFF";
    writeLE(out, 4 + 8 + 16 + 8 + 3 + 1 + 8 + dataBytes, 4);
    out << "WAVEfmt ";
    writeLE(out, 16, 4);
    writeLE(out, static_cast<std::uint32_t>(format), 2);
    writeLE(out, static_cast<std::uint32_t>(channels), 2);
    writeLE(out, rate, 4);
    writeLE(out, rate * static_cast<std::uint32_t>(channels * bits / 8), 4);
    writeLE(out, static_cast<std::uint32_t>(channels * bits / 8), 2);
    writeLE(out, static_cast<std::uint32_t>(bits), 2);
    out << "LIST";
    writeLE(out, 3, 4);
    out << "abc" << '\0'; // odd size, padded
    out << "data";
    writeLE(out, dataBytes, 4);
    std::string body;
    for (std::uint32_t s : samples)
        for (int i = 0; i < bits / 8; ++i)
            body += static_cast<char>((s >> (8 * i)) & 0xFF);
    body.resize(body.size() - cut);
    out << body;
}

std::uint32_t floatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(ScriptedAudioTest, CutsFedAudioIntoTapBuffersAndKeepsTheRemainder)
{
    test::TestPlatform platform;
    ScriptedAudio audio;
    auto engine = audio.makeEngine();
    Taps taps;
    engine->installTap(2048, {16000, 1}, taps.tap());
    EXPECT_EQ(audio.feedSine(440, 0.5f, 1.0), 0u) << "not started: nothing is captured";
    ASSERT_FALSE(engine->start().has_value());

    // 3000 frames: one buffer now, 952 frames wait; 1096 more complete the second buffer.
    EXPECT_EQ(audio.feedSine(500, 0.5f, 3000 / 16000.0), 1u);
    EXPECT_EQ(audio.feedSine(500, 0.5f, 1096 / 16000.0), 1u);
    ASSERT_EQ(taps.buffers.size(), 2u);
    for (const auto& buffer : taps.buffers) {
        EXPECT_EQ(buffer->frameLength(), 2048u);
        EXPECT_EQ(buffer->format(), (AudioFormat{16000, 1}));
    }
    // The sine runs on across the feeds: sample n is sin(2 pi 500 n / 16000) throughout.
    const auto second = taps.buffers[1]->channel(0);
    for (std::size_t i : {std::size_t{0}, std::size_t{951}, std::size_t{952}, std::size_t{2047}}) {
        const double n = 2048.0 + static_cast<double>(i);
        EXPECT_NEAR(second[i], 0.5 * std::sin(2 * std::numbers::pi * 500 * n / 16000), 1e-4) << i;
    }

    // Stopping drops the remainder.
    EXPECT_EQ(audio.feedSilence(1000 / 16000.0), 0u);
    engine->stop();
    ASSERT_FALSE(engine->start().has_value());
    EXPECT_EQ(audio.feedSilence(1048 / 16000.0), 0u);
    EXPECT_EQ(audio.feedSilence(1000 / 16000.0), 1u);
}

TEST(ScriptedAudioTest, ConvertsToTheTapFormat)
{
    test::TestPlatform platform;
    ScriptedAudio audio;
    auto engine = audio.makeEngine();
    ASSERT_FALSE(engine->start().has_value());
    Taps taps;

    // Stereo into a mono tap: the mean.
    engine->installTap(4, {8, 1}, taps.tap());
    EXPECT_EQ(audio.feed(platform::AudioBuffer::fromChannels(8, {{1, 1, 1, 1}, {0, 0, 0, 0.5f}})), 1u);
    ASSERT_EQ(taps.buffers.size(), 1u);
    EXPECT_EQ(std::vector<float>(taps.buffers[0]->channel(0).begin(), taps.buffers[0]->channel(0).end()),
              (std::vector<float>{0.5f, 0.5f, 0.5f, 0.75f}));

    // Mono into a stereo tap at twice the rate: both channels, linearly interpolated.
    engine->installTap(4, {16, 2}, taps.tap());
    EXPECT_EQ(audio.feed(platform::AudioBuffer::fromChannels(8, {{0, 1, 0}})), 1u);
    ASSERT_EQ(taps.buffers.size(), 2u);
    EXPECT_EQ(taps.buffers[1]->format(), (AudioFormat{16, 2}));
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(std::vector<float>(taps.buffers[1]->channel(c).begin(), taps.buffers[1]->channel(c).end()),
                  (std::vector<float>{0, 0.5f, 1, 0.5f}));
}

TEST(ScriptedAudioTest, FeedsTheNewestCapturingEngineAndSurvivesATapThatRemovesItself)
{
    test::TestPlatform platform;
    ScriptedAudio audio;
    Taps first, second;
    auto a = audio.makeEngine();
    auto b = audio.makeEngine();
    a->installTap(2, {8, 1}, first.tap());
    ASSERT_FALSE(a->start().has_value());
    b->installTap(2, {8, 1}, [&](const AudioBufferRef& buffer) {
        second.buffers.push_back(buffer);
        b->removeTap();
    });
    ASSERT_FALSE(b->start().has_value());

    EXPECT_EQ(audio.feedSilence(1.0), 1u); // b's tap, once: it removed itself
    EXPECT_EQ(second.buffers.size(), 1u);
    EXPECT_EQ(audio.feedSilence(0.5), 2u); // b has no tap now: a captures
    EXPECT_EQ(first.buffers.size(), 2u);
    a.reset();
    EXPECT_FALSE(audio.isCapturing());
    EXPECT_EQ(audio.feedSilence(1.0), 0u);

    const auto& record = audio.record();
    EXPECT_EQ(record.enginesMade, 2);
    EXPECT_EQ(record.enginesDestroyed, 1);
    ASSERT_EQ(record.taps.size(), 2u);
    EXPECT_EQ(record.taps[1].engine, 1);
    EXPECT_EQ(record.taps[1].bufferFrames, 2u);
    EXPECT_EQ(record.tapsRemoved, 1);
}

TEST(ScriptedAudioTest, PlaysItsScriptOfFailuresAndAnswers)
{
    test::TestPlatform platform;
    ScriptedAudio audio;
    audio.failStarts(2, {"PulseAudio", 6, "Connection refused"});
    audio.failVoiceProcessing(platform::PlatformError{"PulseAudio", 25, "Module initialization failed"});
    audio.setInputFormat({8000, 1});
    audio.setMicrophoneAuthorization(platform::Authorization::notDetermined);
    audio.setAccessAnswer(false);

    auto engine = audio.makeEngine();
    EXPECT_EQ(engine->setVoiceProcessingEnabled(true)->code, 25);
    EXPECT_FALSE(engine->isVoiceProcessingEnabled());
    EXPECT_EQ(engine->inputFormat(), (AudioFormat{8000, 1}));
    EXPECT_EQ(engine->start()->description, "Connection refused");
    EXPECT_EQ(engine->start()->code, 6);
    EXPECT_FALSE(engine->start().has_value());
    EXPECT_EQ(audio.record().starts, 3);
    EXPECT_EQ(audio.record().failedStarts, 2);
    EXPECT_EQ(audio.record().voiceProcessingRequests, std::vector<bool>{true});

    std::optional<bool> granted;
    audio.requestMicrophoneAccess([&](bool g) { granted = g; });
    EXPECT_FALSE(granted.has_value()) << "the answer comes on the main loop";
    platform.loop().runUntilIdle();
    EXPECT_EQ(granted, false);
    EXPECT_EQ(audio.microphoneAuthorization(), platform::Authorization::denied);

    int announced = 0;
    auto observation = platform::notifications().observe(platform::Audio::configurationChanged, [&] { ++announced; });
    audio.postConfigurationChanged();
    EXPECT_EQ(announced, 0);
    platform.loop().runUntilIdle();
    EXPECT_EQ(announced, 1);
}

TEST(ScriptedAudioTest, ReadsWAVFiles)
{
    test::TestPlatform platform;
    const auto folder = platform.root();
    // 16-bit stereo: full-scale negative, half, zero; the last frame cut short by one byte.
    writeWAV(folder / "pcm.wav", 1, 16, 2, 16000, {0x8000, 0x4000, 0, 0xC000, 0x0001, 0x0002}, 1);
    auto pcm = ScriptedAudio::readWAV(folder / "pcm.wav");
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->format(), (AudioFormat{16000, 2}));
    ASSERT_EQ(pcm->frameLength(), 2u);
    EXPECT_EQ(pcm->channel(0)[0], -1.0f);
    EXPECT_EQ(pcm->channel(1)[0], 0.5f);
    EXPECT_EQ(pcm->channel(1)[1], -0.5f);

    writeWAV(folder / "float.wav", 3, 32, 1, 44100, {floatBits(0.25f), floatBits(-0.75f)});
    auto floats = ScriptedAudio::readWAV(folder / "float.wav");
    ASSERT_TRUE(floats.has_value());
    EXPECT_EQ(floats->format(), (AudioFormat{44100, 1}));
    EXPECT_EQ(std::vector<float>(floats->channel(0).begin(), floats->channel(0).end()),
              (std::vector<float>{0.25f, -0.75f}));

    writeWAV(folder / "pcm8.wav", 1, 8, 1, 8000, {1, 2, 3});
    EXPECT_FALSE(ScriptedAudio::readWAV(folder / "pcm8.wav").has_value());
    std::ofstream(folder / "text.wav") << "not a wave file";
    EXPECT_FALSE(ScriptedAudio::readWAV(folder / "text.wav").has_value());
    EXPECT_FALSE(ScriptedAudio::readWAV(folder / "missing.wav").has_value());

    ScriptedAudio audio;
    EXPECT_FALSE(audio.feedWAV(folder / "missing.wav").has_value());
    auto engine = audio.makeEngine();
    Taps taps;
    engine->installTap(1, {44100, 1}, taps.tap());
    ASSERT_FALSE(engine->start().has_value());
    EXPECT_EQ(audio.feedWAV(folder / "float.wav"), 2u);
}

} // namespace
} // namespace orvane

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "platform/AudioConverter.h"

using namespace orvane::platform;

namespace {

// `seconds` of a sine at `rate`, one array per channel, channel c scaled by gains[c].
std::vector<std::vector<float>> sine(double rate, double hz, double seconds, std::vector<float> gains)
{
    const std::size_t frames = static_cast<std::size_t>(rate * seconds);
    std::vector<std::vector<float>> channels(gains.size(), std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i) {
        const float s = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * double(i) / rate));
        for (std::size_t c = 0; c < gains.size(); ++c)
            channels[c][i] = gains[c] * s;
    }
    return channels;
}

// Converts `channels` in buffers of `chunk` frames, then flushes.
std::vector<std::int16_t> convertAll(AudioConverter& converter, const std::vector<std::vector<float>>& channels,
                                     std::size_t chunk)
{
    std::vector<std::int16_t> out;
    const std::size_t frames = channels.front().size();
    for (std::size_t at = 0; at < frames; at += chunk) {
        std::vector<std::vector<float>> part;
        for (const auto& c : channels)
            part.emplace_back(c.begin() + long(at), c.begin() + long(std::min(frames, at + chunk)));
        auto samples = converter.convert(AudioBuffer::fromChannels(converter.inputFormat().sampleRate, part));
        EXPECT_TRUE(samples.ok());
        if (samples)
            out.insert(out.end(), samples.value().begin(), samples.value().end());
    }
    auto rest = converter.flush();
    EXPECT_TRUE(rest.ok());
    if (rest)
        out.insert(out.end(), rest.value().begin(), rest.value().end());
    return out;
}

double rms(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

} // namespace

TEST(AudioConverter, MadeOnlyForFormatsItCanConvert)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const AudioFormat refused[] = {{nan, 1}, {inf, 1},   {-inf, 1},  {0, 1},     {-16000, 1},
                                   {999, 1}, {1e300, 1}, {16000, 0}, {48000, -1}};
    for (const auto& f : refused)
        EXPECT_EQ(makeAudioConverter(f), nullptr) << f.sampleRate << " Hz, " << f.channels << " channels";
    const AudioFormat accepted[] = {{1000, 1}, {8000, 1}, {16000, 1}, {44100, 2}, {48000, 6}, {1e6, 1}};
    for (const auto& f : accepted) {
        auto converter = makeAudioConverter(f);
        ASSERT_NE(converter, nullptr) << f.sampleRate << " Hz, " << f.channels << " channels";
        EXPECT_EQ(converter->inputFormat(), f);
    }
}

TEST(AudioConverter, SixteenKilohertzMonoComesBackSampleForSample)
{
    std::vector<std::int16_t> expected;
    std::vector<float> input;
    for (int s = -32768; s <= 32767; s += 7) {
        expected.push_back(static_cast<std::int16_t>(s));
        input.push_back(static_cast<float>(s) / 32768.0f);
    }
    expected.push_back(32767);
    input.push_back(32767.0f / 32768.0f);
    // Buffer sizes below, at and above the resampler's output chunk.
    for (std::size_t chunk : {2048, 4096, 8192}) {
        auto converter = makeAudioConverter({16000, 1});
        ASSERT_TRUE(converter);
        EXPECT_EQ(convertAll(*converter, {input}, chunk), expected) << chunk;
    }
}

TEST(AudioConverter, RoundsAndClampsToSixteenBits)
{
    auto converter = makeAudioConverter({16000, 1});
    ASSERT_TRUE(converter);
    const float lsb = 1.0f / 32768.0f;
    const std::vector<float> input = {1.5f,       -1.5f,       1.0f,       -1.0f,      std::nanf(""),
                                      0.4f * lsb, -0.6f * lsb, 2.6f * lsb, -7.4f * lsb};
    const std::vector<std::int16_t> expected = {32767, -32768, 32767, -32768, 0, 0, -1, 3, -7};
    EXPECT_EQ(convertAll(*converter, {input}, 2048), expected);
}

// One second at 48 kHz gives one second at 16 kHz, whatever the buffer size, because the resampling
// state carries over from buffer to buffer and the flush returns what was held back.
TEST(AudioConverter, KeepsItsStateAcrossBuffersAndFlushes)
{
    const auto input = sine(48000, 440, 1.0, {1.0f});
    auto whole = makeAudioConverter({48000, 1});
    auto chunked = makeAudioConverter({48000, 1});
    ASSERT_TRUE(whole && chunked);
    const auto once = convertAll(*whole, input, input.front().size());
    const auto inBuffers = convertAll(*chunked, input, 2048);
    EXPECT_NEAR(double(once.size()), 16000, 1);
    ASSERT_EQ(inBuffers.size(), once.size());
    for (std::size_t i = 0; i < once.size(); ++i)
        ASSERT_NEAR(inBuffers[i], once[i], 1) << i;

    // After the flush the same converter starts a fresh stream.
    EXPECT_EQ(convertAll(*chunked, input, 2048), inBuffers);
}

TEST(AudioConverter, MixesChannelsDownToTheirMean)
{
    struct Case {
        std::vector<float> gains;
        double amplitude; // of the mixed-down sine, in 16-bit units
    };
    const Case cases[] = {
        {{1, 1}, 0.5 * 32768},
        {{1, 0}, 0.25 * 32768},
        {{1, -1}, 0},
        {{1, 1, 1, 0}, 0.375 * 32768},
    };
    for (const auto& c : cases) {
        auto converter = makeAudioConverter({48000, int(c.gains.size())});
        ASSERT_TRUE(converter);
        const auto out = convertAll(*converter, sine(48000, 440, 0.5, c.gains), 2048);
        ASSERT_GT(out.size(), 7000u);
        // The steady part, away from the resampler's edges.
        EXPECT_NEAR(rms(out, 1000, 7000), c.amplitude / std::sqrt(2.0), 30) << c.gains.size() << " channels";
    }
}

TEST(AudioConverter, RefusesABufferOfAnotherFormatAndGoesOn)
{
    auto converter = makeAudioConverter({48000, 2});
    ASSERT_TRUE(converter);
    const auto good = AudioBuffer::fromChannels(48000, sine(48000, 440, 2048 / 48000.0, {1, 1}));
    EXPECT_FALSE(converter->convert(AudioBuffer::fromChannels(44100, sine(44100, 440, 0.05, {1, 1}))).ok());
    EXPECT_FALSE(converter->convert(AudioBuffer::fromChannels(48000, sine(48000, 440, 0.05, {1}))).ok());
    EXPECT_FALSE(converter->convert(AudioBuffer()).ok());
    auto samples = converter->convert(good);
    ASSERT_TRUE(samples.ok());
    EXPECT_GT(samples.value().size(), 400u);
}

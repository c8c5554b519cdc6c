#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "dictation/SpectrumAnalyzer.h"

using namespace orvane;
using Range = SpectrumAnalyzer::BandRange;

namespace {

// A sine of `amplitude` at `hz`, `frames` long, on one channel.
platform::AudioBuffer sine(double rate, double hz, float amplitude, std::size_t frames = 2048)
{
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return platform::AudioBuffer::fromChannels(rate, {x});
}

// A tone at the centre of FFT bin `bin`: its window of 1024 samples holds whole periods, so the Hann
// window spreads it over bins bin - 1 ... bin + 1 only.
platform::AudioBuffer binTone(double rate, int bin, float amplitude = 0.1f)
{
    return sine(rate, bin * rate / 1024, amplitude);
}

platform::AudioBuffer silence(double rate = 48000, std::size_t frames = 2048)
{
    return platform::AudioBuffer({rate, 1}, frames);
}

} // namespace

TEST(SpectrumAnalyzer, BandTablesAreComputedInSinglePrecision)
{
    const SpectrumAnalyzer at48k(48000);
    const auto& t = at48k.bandRanges;
    EXPECT_EQ(t[0], (Range{1, 2}));
    EXPECT_EQ(t[1], (Range{2, 3}));
    EXPECT_EQ(t[2], (Range{2, 3}));
    EXPECT_EQ(t[3], (Range{3, 4}));
    EXPECT_EQ(t[4], (Range{3, 4}));
    EXPECT_EQ(t[16], (Range{21, 24}));
    EXPECT_EQ(t[25], (Range{81, 94}));
    EXPECT_EQ(t[26], (Range{94, 110}));
    EXPECT_EQ(t[27], (Range{110, 128}));

    const SpectrumAnalyzer at16k(16000);
    EXPECT_EQ(at16k.bandRanges.front(), (Range{5, 6}));
    EXPECT_EQ(at16k.bandRanges.back(), (Range{330, 384}));

    // Rates of 8000 or below, or not a number, use the bin width of 48 kHz.
    for (double rate : {8000.0, 4000.0, 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()})
        EXPECT_EQ(SpectrumAnalyzer(rate).bandRanges, t) << rate;
    EXPECT_NE(SpectrumAnalyzer(8001).bandRanges, t);
}

TEST(SpectrumAnalyzer, StartsWithItsInitialState)
{
    const SpectrumAnalyzer analyzer(48000);
    for (float floor : analyzer.floors)
        EXPECT_EQ(floor, 0.02f);
    EXPECT_EQ(analyzer.reference, 0.3f);
    EXPECT_EQ(analyzer.lastRMS, 0.0f);
}

TEST(SpectrumAnalyzer, APureToneLandsInItsBand)
{
    struct Case {
        double rate;
        int bin;
        int band;
    };
    const Case cases[] = {{48000, 65, 23}, {48000, 100, 26}, {48000, 30, 18}, {16000, 31, 11}, {16000, 200, 23}};
    for (const auto& c : cases) {
        SpectrumAnalyzer analyzer(c.rate);
        const auto levels = analyzer.bands(binTone(c.rate, c.bin));
        ASSERT_EQ(levels.size(), 28u);
        for (int k = 0; k < 28; ++k) {
            if (k == c.band)
                EXPECT_GT(levels[k], 0.5f) << c.rate << " Hz, bin " << c.bin;
            else
                EXPECT_EQ(levels[k], 0.0f) << c.rate << " Hz, bin " << c.bin << ", band " << k;
        }
        EXPECT_NEAR(analyzer.lastRMS, 0.1f / std::numbers::sqrt2_v<float>, 1e-4f);
    }
}

// A band at the peak shows the loudness gain: 0.2 + 0.8 x loudness^0.8, with loudness mapping -45 dB ...
// -17 dB of full scale onto 0 ... 1.
TEST(SpectrumAnalyzer, ThePeakBandShowsTheLoudnessGain)
{
    struct Case {
        float amplitude;
        float level;
    };
    const Case cases[] = {{0.5f, 1.0f}, {0.1f, 0.8594f}, {0.01f, 0.2965f}};
    for (const auto& c : cases) {
        SpectrumAnalyzer analyzer(48000);
        EXPECT_NEAR(analyzer.bands(binTone(48000, 65, c.amplitude))[23], c.level, 5e-4f) << c.amplitude;
    }
}

TEST(SpectrumAnalyzer, SilenceGivesZerosAndRelaxesFloorsAndReference)
{
    struct Case {
        const char* name;
        platform::AudioBuffer buffer;
        float rms; // NaN: not a number
    };
    const Case cases[] = {
        {"zeros", silence(), 0.0f},
        {"below 0.004 RMS", sine(48000, 440, 0.0039f * std::numbers::sqrt2_v<float>), 0.0039f},
        {"not a number",
         platform::AudioBuffer::fromChannels(48000,
                                             {std::vector<float>(2048, std::numeric_limits<float>::quiet_NaN())}),
         std::numeric_limits<float>::quiet_NaN()},
    };
    for (const auto& c : cases) {
        SpectrumAnalyzer analyzer(48000);
        EXPECT_EQ(analyzer.bands(c.buffer), std::vector<float>(28, 0.0f)) << c.name;
        if (std::isnan(c.rms))
            EXPECT_TRUE(std::isnan(analyzer.lastRMS)) << c.name;
        else
            EXPECT_NEAR(analyzer.lastRMS, c.rms, 2e-5f) << c.name;
        for (float floor : analyzer.floors)
            EXPECT_EQ(floor, 0.02f) << c.name;
        EXPECT_FLOAT_EQ(analyzer.reference, 0.3f * 0.995f) << c.name;
    }

    // The reference decays by 0.995 a buffer down to 0.12 (reached after 183 buffers).
    SpectrumAnalyzer analyzer(48000);
    float expected = 0.3f;
    for (int i = 0; i < 150; ++i) {
        analyzer.bands(silence());
        expected *= 0.995f;
    }
    EXPECT_NEAR(analyzer.reference, expected, 1e-6f);
    for (int i = 0; i < 50; ++i)
        analyzer.bands(silence());
    EXPECT_EQ(analyzer.reference, 0.12f);
}

// The floor of a steadily sounding band climbs 0.0004 a buffer while the quiet bands' floors drop to
// their level at once; a pause puts the climbed floor back to 0.02 and lifts the quiet ones 0.0002 a
// buffer, and the tone afterwards shows again at once.
TEST(SpectrumAnalyzer, FloorsFollowASteadyToneAndAPause)
{
    SpectrumAnalyzer analyzer(48000);
    const auto tone = binTone(48000, 65);
    const auto first = analyzer.bands(tone);
    for (int i = 1; i < 100; ++i)
        analyzer.bands(tone);
    EXPECT_NEAR(analyzer.floors[23], 0.02f + 100 * 0.0004f, 1e-5f);
    EXPECT_EQ(analyzer.floors[0], 0.0f);
    EXPECT_GT(analyzer.reference, 0.9f);

    for (int i = 0; i < 3; ++i)
        analyzer.bands(silence());
    EXPECT_EQ(analyzer.floors[23], 0.02f);
    EXPECT_NEAR(analyzer.floors[0], 3 * 0.0002f, 1e-7f);

    const auto again = analyzer.bands(tone);
    EXPECT_NEAR(analyzer.floors[23], 0.0204f, 1e-6f);
    EXPECT_EQ(again, first);
}

TEST(SpectrumAnalyzer, ShortOrEmptyBuffersChangeNothing)
{
    SpectrumAnalyzer analyzer(48000);
    analyzer.bands(binTone(48000, 65));
    const float rms = analyzer.lastRMS;
    const auto floors = analyzer.floors;
    const float reference = analyzer.reference;
    ASSERT_GT(rms, 0.0f);

    for (const auto& buffer : {silence(48000, 512), silence(48000, 1023), platform::AudioBuffer()}) {
        EXPECT_TRUE(analyzer.bands(buffer).empty()) << buffer.frameLength() << " frames";
        EXPECT_EQ(analyzer.lastRMS, rms);
        EXPECT_EQ(analyzer.floors, floors);
        EXPECT_EQ(analyzer.reference, reference);
    }
    EXPECT_EQ(analyzer.bands(silence(48000, 1024)).size(), 28u);
}

// Only the last 1024 frames of channel 0 count: a loud first half or a loud second channel is ignored.
TEST(SpectrumAnalyzer, AnalysesTheLastSamplesOfTheFirstChannel)
{
    auto loud = binTone(48000, 65, 0.5f);
    std::vector<float> firstHalfLoud(loud.channel(0).begin(), loud.channel(0).end());
    std::fill(firstHalfLoud.begin() + 1024, firstHalfLoud.end(), 0.0f);
    const std::vector<float> quiet(2048, 0.0f);
    const std::vector<float> loudChannel(loud.channel(0).begin(), loud.channel(0).end());

    for (const auto& buffer : {platform::AudioBuffer::fromChannels(48000, {firstHalfLoud}),
                               platform::AudioBuffer::fromChannels(48000, {quiet, loudChannel})}) {
        SpectrumAnalyzer analyzer(48000);
        EXPECT_EQ(analyzer.bands(buffer), std::vector<float>(28, 0.0f));
        EXPECT_EQ(analyzer.lastRMS, 0.0f);
    }
}

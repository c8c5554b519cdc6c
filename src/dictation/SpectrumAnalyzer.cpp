#include "dictation/SpectrumAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr int kBins = 512;
constexpr float kDefaultBinWidth = 46.875f; // 48 kHz / 1024
constexpr float kFloorStart = 0.02f;

// The bands divide 90 Hz ... 6 kHz in equal ratios; 66.666664 is 6000 / 90 in single precision. The table
// is computed in single precision throughout: in double the top band's edge comes out just under bin 128
// at 48 kHz (and 384 at 16 kHz) and the band loses a bin.
std::array<SpectrumAnalyzer::BandRange, SpectrumAnalyzer::bandCount> bandTable(double sampleRate)
{
    const float binWidth =
        std::isfinite(sampleRate) && sampleRate > 8000 ? static_cast<float>(sampleRate) / 1024.0f : kDefaultBinWidth;
    std::array<SpectrumAnalyzer::BandRange, SpectrumAnalyzer::bandCount> table;
    for (int i = 0; i < SpectrumAnalyzer::bandCount; ++i) {
        const float low = 90.0f * std::pow(66.666664f, static_cast<float>(i) / 28.0f);
        const float high = 90.0f * std::pow(66.666664f, static_cast<float>(i + 1) / 28.0f);
        const int lower = std::min(static_cast<int>(std::trunc(low / binWidth)), kBins - 1);
        const int upper = std::min(std::max(lower + 1, static_cast<int>(std::trunc(high / binWidth))), kBins - 1);
        table[static_cast<std::size_t>(i)] = {lower, upper};
    }
    return table;
}

} // namespace

SpectrumAnalyzer::SpectrumAnalyzer(double sampleRate)
    : setup(platform::Dsp::makeRealFft()), window(fftSize), real(kBins, 0.0f), imaginary(kBins, 0.0f),
      magnitudes(kBins, 0.0f), m_samples(fftSize, 0.0f), bandRanges(bandTable(sampleRate))
{
    static_assert(1 << log2n == fftSize);
    platform::Dsp::hannWindow(window);
    floors.fill(kFloorStart);
}

std::vector<float> SpectrumAnalyzer::bands(const platform::AudioBuffer& buffer)
{
    const auto channel = buffer.channel(0);
    if (channel.size() < static_cast<std::size_t>(fftSize))
        return {};
    const auto samples = channel.last(fftSize);
    lastRMS = platform::Dsp::rms(samples);
    platform::Dsp::multiply(samples, window, m_samples);

    std::vector<float> result(bandCount, 0.0f);
    if (std::isnan(lastRMS) || lastRMS < 0.004f) {
        // Floors above the start value drop to it at once; lower ones climb back to it.
        for (float& floor : floors)
            floor = std::min(floor + 0.0002f, kFloorStart);
        reference = std::max(reference * 0.995f, 0.12f);
        return result;
    }
    if (!setup)
        return result;

    setup->forward(m_samples, real, imaginary);
    platform::Dsp::magnitudes(real, imaginary, magnitudes);

    std::array<float, bandCount> levels;
    float peak = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(bandCount); ++k) {
        const auto [lower, upper] = bandRanges[k];
        const int end = std::min(std::max(lower + 1, upper), kBins);
        float sum = 0;
        for (int bin = lower; bin < end; ++bin)
            sum += magnitudes[static_cast<std::size_t>(bin)];
        const float mean = sum / static_cast<float>(std::max(upper - lower, 1));
        // -55 dB ... -10 dB on the transform's scale onto 0 ... 1.
        float v = (20.0f * std::log10(mean + 1e-7f) + 55.0f) / 45.0f;
        v = std::max(std::min(v, 1.0f), 0.0f);
        // The floor drops at once to a quieter level and climbs slowly, so a constant sound fades.
        floors[k] = std::min(floors[k] + 0.0004f, v);
        levels[k] = std::max(v - floors[k], 0.0f);
        peak = std::max(peak, levels[k]);
    }
    reference = std::max(std::max(reference * 0.985f, peak), 0.1f);

    // -45 dB ... -17 dB of full scale onto 0 ... 1.
    float loudness = (20.0f * std::log10(lastRMS + 1e-7f) + 45.0f) / 28.0f;
    loudness = std::max(std::min(loudness, 1.0f), 0.0f);
    const float scale = 0.2f + 0.8f * std::pow(loudness, 0.8f);

    for (std::size_t k = 0; k < static_cast<std::size_t>(bandCount); ++k) {
        const float x = std::pow(levels[k] / reference, 0.85f);
        result[k] = x < 0.1f ? 0.0f : (x < 1.0f ? scale * x : scale);
    }
    return result;
}

} // namespace orvane

#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/AudioBuffer.h"
#include "platform/Dsp.h"

namespace orvane {

// Turns each captured buffer into 28 band levels in 0 ... 1 on a logarithmic scale from 90 Hz to 6 kHz,
// for the level meter: adaptive per-band noise floors, an adaptive peak reference and a loudness gain.
// It also leaves the RMS level of the analysed samples in `lastRMS`.
//
// Threads: one analyser belongs to one audio tap; bands() runs on that tap's thread and its caller reads
// lastRMS on the same thread right after the call, so the analyser has no lock. All arithmetic is in single
// precision. Floors and reference adapt across buffers and start over with each new analyser.
class SpectrumAnalyzer final {
public:
    // The FFT bins [lower, upper) that make up one band.
    struct BandRange {
        int lower = 0;
        int upper = 0;
        friend bool operator==(const BandRange&, const BandRange&) = default;
    };

    static constexpr int bandCount = 28;

    // sampleRate: the rate in hertz of the buffers to come. A rate of 8000 or below, or one that is not a
    // finite number, is analysed with the bin width of 48 kHz.
    explicit SpectrumAnalyzer(double sampleRate);
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    // The 28 levels of one buffer of float samples, analysing the last 1024 frames of channel 0 (the second
    // half of a 2048-frame tap buffer). Empty, with nothing changed, for a buffer without channel data or
    // with fewer than 1024 frames. A silent buffer (RMS below 0.004) gives 28 zeros.
    std::vector<float> bands(const platform::AudioBuffer& buffer);

private:
    static constexpr int fftSize = 1024;
    static constexpr unsigned log2n = 10;
    // The transform for fftSize points. If it cannot be made (memory exhausted) the analyser still measures
    // lastRMS and adapts to silence, but shows 28 zeros for every voiced buffer.
    std::unique_ptr<platform::Dsp::RealFft> setup;
    std::vector<float> window;
    std::vector<float> real;
    std::vector<float> imaginary;
    std::vector<float> magnitudes;
    std::vector<float> m_samples; // the windowed 1024 samples of the current buffer

public:
    // The state below is written by bands() only; callers and tests read it.
    const std::array<BandRange, bandCount> bandRanges;
    std::array<float, bandCount> floors; // adaptive noise floor of each band, in level units
    float reference = 0.3f;              // adaptive peak reference
    float lastRMS = 0;                   // RMS of the last analysed 1024 samples
};

} // namespace orvane

// Costs of the audio-thread work of a dictation: the level meter's analysis of one tap buffer and the
// recorder's conversion and write of one tap buffer (2048 frames at 48 kHz, the capture tap's size).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "TestPlatform.h"
#include "dictation/SpectrumAnalyzer.h"
#include "dictation/WAVRecorder.h"

using namespace orvane;

namespace {

// Speech-like test signal: two tones and a little noise, mono, 2048 frames at 48 kHz.
platform::AudioBuffer tapBuffer()
{
    std::vector<float> x(2048);
    unsigned noise = 12345;
    for (std::size_t i = 0; i < x.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = double(i) / 48000;
        x[i] = static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * 220 * t) +
                                  0.1 * std::sin(2 * std::numbers::pi * 1800 * t) +
                                  0.01 * (double(noise >> 8) / double(1u << 24) - 0.5));
    }
    return platform::AudioBuffer::fromChannels(48000, {x});
}

void BM_SpectrumAnalyzerBands(benchmark::State& state)
{
    SpectrumAnalyzer analyzer(48000);
    const auto buffer = tapBuffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(analyzer.bands(buffer));
}
BENCHMARK(BM_SpectrumAnalyzerBands)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

// 20,000 buffers (about 14 minutes of audio, 27 MB) into one file in a temp folder, removed afterwards.
void BM_WAVRecorderAppend(benchmark::State& state)
{
    test::TestPlatform platform;
    auto recorder = WAVRecorder::create({48000, 1});
    if (!recorder) {
        state.SkipWithError("cannot create the recording");
        return;
    }
    const auto buffer = tapBuffer();
    for (auto _ : state)
        recorder->append(buffer);
    recorder->finish(); // after the timed loop
}
BENCHMARK(BM_WAVRecorderAppend)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20000)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();

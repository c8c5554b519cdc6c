// The dictation controller's own costs: the input tap per captured buffer, and the way from the
// recogniser's final result to the delivery.
#include <benchmark/benchmark.h>

#include <cmath>

#include "ScriptedAudio.h"
#include "ScriptedKeyboard.h"
#include "ScriptedSpeech.h"
#include "TestPlatform.h"
#include "dictation/DictationController.h"
#include "foundations/Log.h"

using namespace orvane;

namespace {

class NullHUD final : public HUDSurface {
public:
    void show(const std::string&, const std::optional<std::string>&) override {}
    void updateSpectrum(const std::vector<float>&) override {}
    void hide() override {}
};

// Whole 2048-frame buffers of a 440 Hz tone at 48 kHz mono.
platform::AudioBuffer tone(int buffers)
{
    std::vector<float> samples(static_cast<std::size_t>(buffers) * 2048);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.2f * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(i) / 48000));
    return platform::AudioBuffer::fromChannels(48000, {std::move(samples)});
}

struct Rig {
    Rig()
    {
        platform.services().audio = audio;
        platform.services().speech = speech;
        platform.apply();
        auto collaborators = DictationController::defaultCollaborators();
        collaborators.deliver = [this](const DictationController::Delivery&) { ++delivered; };
        controller = DictationController::create(std::make_unique<NullHUD>(), collaborators);
    }
    ~Rig()
    {
        controller.reset();
        platform.loop().runUntilIdle();
        Log::queue().sync([] {});
        Diagnostics::queue().sync([] {});
    }
    test::TestPlatform platform;
    std::shared_ptr<test::ScriptedAudio> audio = std::make_shared<test::ScriptedAudio>();
    std::shared_ptr<test::ScriptedSpeech> speech = std::make_shared<test::ScriptedSpeech>();
    std::shared_ptr<DictationController> controller;
    int delivered = 0;
};

// One 2048-frame 48 kHz buffer through the tap: level, spectrum, the hand-off to the request and the post.
void BM_TapPerBuffer(benchmark::State& state)
{
    Rig rig;
    rig.controller->beginRecording();
    rig.platform.loop().runUntilIdle();
    const auto buffer = tone(1);
    int fed = 0;
    for (auto _ : state) {
        rig.audio->feed(buffer);
        if (++fed % 256 == 0) {
            state.PauseTiming();
            rig.platform.loop().runUntilIdle();
            state.ResumeTiming();
        }
    }
    rig.platform.loop().runUntilIdle();
}
BENCHMARK(BM_TapPerBuffer)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// From the final result of the recogniser to the delivery call, a two-sentence dictation.
void BM_FinalResultToDelivery(benchmark::State& state)
{
    Rig rig;
    const auto fourBuffers = tone(4);
    for (auto _ : state) {
        state.PauseTiming();
        rig.controller->beginRecording();
        rig.platform.loop().runUntilIdle();
        rig.audio->feed(fourBuffers);
        rig.platform.loop().runUntilIdle();
        rig.controller->endRecording();
        state.ResumeTiming();
        rig.speech->lastTask().final("um so i think we should ship the jason parser on friday comma and then "
                                     "we test it new line thanks");
        rig.platform.loop().runUntilIdle();
    }
    if (rig.delivered != static_cast<int>(state.iterations()))
        state.SkipWithError("not every dictation was delivered");
}
BENCHMARK(BM_FinalResultToDelivery)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The tap's decision for one key: an ordinary key (the common case, passed on) and the trigger key.
void BM_TapDecision(benchmark::State& state)
{
    Rig rig;
    auto keyboard = std::make_shared<test::ScriptedKeyboard>();
    rig.platform.services().keyboard = keyboard;
    rig.platform.apply();
    rig.controller->start();
    const auto ordinary = test::ScriptedKeyboard::keyDown(0, 0x20000, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(keyboard->deliver(ordinary));
    rig.platform.loop().runUntilIdle();
}
BENCHMARK(BM_TapDecision)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();

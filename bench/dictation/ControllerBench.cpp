// The dictation controller's own costs: the input tap per captured buffer, the way from the recogniser's
// final result to the delivery (warm, and the first dictation of a process), and dictations with the real
// on-device recogniser: a long one against a short one, and a thousand in a row.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "ChildSample.h"
#include "Librivox.h"
#include "ScriptedAudio.h"
#include "ScriptedKeyboard.h"
#include "ScriptedSpeech.h"
#include "TestPlatform.h"
#include "dictation/DictationController.h"
#include "dictation/TextPipeline.h"
#include "foundations/Log.h"
#include "platform/Text.h"
#include "platform/sphinx/SphinxEngine.h"
#include "platform/sphinx/SphinxPlatform.h"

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
    explicit Rig(std::shared_ptr<platform::Speech> recogniser = nullptr)
    {
        if (recogniser)
            this->recogniser = recogniser;
        platform.services().audio = audio;
        platform.services().speech = this->recogniser;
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
    std::shared_ptr<platform::Speech> recogniser = speech;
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

// Milliseconds since a moment.
double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The first dictation of a process, from the final result to the delivery call, with a 201-rule dictionary
// file in place: cold, and with start-up's warm-up done (on its thread, as the shell runs it after "ready").
double firstDictation(bool warmUp)
{
    Rig rig;
    {
        std::ofstream file(DictionaryStore::fileURL());
        file << "{\"rules\": [";
        for (int i = 0; i < 100; ++i)
            file << "{\"heard\": \"word" << i << "\", \"replace\": \"Word" << i << "\", \"isRegex\": false}, "
                 << "{\"heard\": \"colou?r" << i << "\\\\b\", \"replace\": \"colour\", \"isRegex\": true}, ";
        file << "{\"heard\": \"jason\", \"replace\": \"JSON\", \"isRegex\": false}]}";
    }
    if (warmUp)
        std::thread(TextPipeline::warmUp).join();
    rig.controller->beginRecording();
    rig.platform.loop().runUntilIdle();
    rig.audio->feed(tone(4));
    rig.platform.loop().runUntilIdle();
    rig.controller->endRecording();
    const auto start = std::chrono::steady_clock::now();
    rig.speech->lastTask().final("um so i think we should ship the jason parser on friday comma and then "
                                 "we test it new line thanks");
    rig.platform.loop().runUntilIdle();
    const double ms = since(start);
    if (rig.delivered != 1 || DictionaryStore::rules().size() != 201)
        std::exit(1);
    return ms;
}

const std::map<std::string, bench::Sample> kSamples = {
    {"first-dictation", [] { return firstDictation(false); }},
    {"first-dictation-after-warm-up", [] { return firstDictation(true); }},
};

void BM_FirstFinalResultToDelivery(benchmark::State& state, const std::string& sample)
{
    bench::childSampleBenchmark(state, sample);
}
BENCHMARK_CAPTURE(BM_FirstFinalResultToDelivery, cold, std::string("first-dictation"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_FirstFinalResultToDelivery, after_warm_up, std::string("first-dictation-after-warm-up"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Librivox recordings one after the other (from the first of `ids`, looped) with half a second of silence
// after each, until the audio lasts at least `seconds`; with the texts read in it.
struct Speech {
    platform::AudioBuffer audio;
    std::string reference;
};
Speech speechOf(double seconds, const std::vector<std::string>& ids = test::Librivox::ids())
{
    const auto references = test::Librivox::fixture("references.txt");
    std::vector<float> samples;
    Speech speech;
    while (static_cast<double>(samples.size()) / 16000 < seconds) {
        for (const auto& id : ids) {
            const auto audio = test::Librivox::audio(id);
            if (audio.frameLength() == 0)
                return {};
            samples.insert(samples.end(), audio.channel(0).begin(), audio.channel(0).end());
            samples.insert(samples.end(), 8000, 0.0f);
            speech.reference += references.at(id) + " ";
            if (static_cast<double>(samples.size()) / 16000 >= seconds)
                break;
        }
    }
    speech.audio = platform::AudioBuffer::fromChannels(16000, {std::move(samples)});
    return speech;
}

// One dictation with the real recogniser, the audio spoken at its own pace into a 16 kHz microphone, the
// controller's timers (the 20 s rollover) running in step; returns the milliseconds from the end of the
// recording to the delivery, or -1 when nothing is delivered within 30 s.
double dictateAtPace(Rig& rig, const platform::AudioBuffer& audio, std::string* text = nullptr)
{
    std::string delivered;
    rig.controller = nullptr;
    auto collaborators = DictationController::defaultCollaborators();
    collaborators.deliver = [&](const DictationController::Delivery& d) { delivered = d.text; };
    rig.controller = DictationController::create(std::make_unique<NullHUD>(), collaborators);
    rig.controller->beginRecording();
    rig.platform.loop().runUntilIdle();
    const auto buffers = test::Librivox::cut(audio);
    const auto start = std::chrono::steady_clock::now();
    double fed = 0;
    for (const auto& buffer : buffers) {
        const double seconds = static_cast<double>(buffer->frameLength()) / 16000;
        fed += seconds;
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(fed)));
        rig.audio->feed(*buffer);
        rig.platform.loop().advanceBy(seconds);
    }
    const auto ended = std::chrono::steady_clock::now();
    rig.controller->endRecording();
    while (delivered.empty() && since(ended) < 30000) {
        rig.platform.loop().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double ms = delivered.empty() ? -1 : since(ended);
    if (text)
        *text = delivered;
    rig.controller.reset(); // its delivery refers to this call's text
    rig.platform.loop().runUntilIdle();
    return ms;
}

// The end of a 60 s dictation (three 20 s segments) against the end of a 5 s one, in one run: the time
// from the end of the recording to the delivered text, and their ratio.
void BM_LongDictationEndToText(benchmark::State& state)
{
    if (!test::Librivox::installed() || !platform::SphinxEngine::modelInstalled()) {
        state.SkipWithError("the model or pocketsphinx-testdata is not installed");
        return;
    }
    Rig rig(platform::makeSphinxSpeech());
    rig.audio->setInputFormat({16000, 1});
    // 5.8 s: one recording of 5.3 s; 62 s: the five, two and a half times.
    const Speech shortSpeech = speechOf(5, {"sense_and_sensibility_01_austen_64kb-0890"}), longSpeech = speechOf(60);
    dictateAtPace(rig, speechOf(3).audio); // the model loaded and the decoder warm
    for (auto _ : state) {
        std::string shortText, longText;
        const double shortMs = dictateAtPace(rig, shortSpeech.audio, &shortText);
        const double longMs = dictateAtPace(rig, longSpeech.audio, &longText);
        if (shortMs < 0 || longMs < 0) {
            state.SkipWithError("a dictation delivered nothing");
            break;
        }
        state.SetIterationTime((shortMs + longMs) / 1000.0);
        state.counters["short_s"] = static_cast<double>(shortSpeech.audio.frameLength()) / 16000;
        state.counters["long_s"] = static_cast<double>(longSpeech.audio.frameLength()) / 16000;
        state.counters["short_ms"] = shortMs;
        state.counters["long_ms"] = longMs;
        state.counters["ratio"] = longMs / shortMs;
        state.counters["long_wer_percent"] = test::Librivox::wordErrorRate({{"long", longSpeech.reference}},
                                                                           {{"long", platform::Text::lower(longText)}});
    }
}
BENCHMARK(BM_LongDictationEndToText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

long residentKiB()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// A thousand short dictations with the real recogniser (each three quarters of a second of speech, spoken
// as fast as it is decoded, ten seconds of the controller's time apart), then five idle minutes: this
// process's resident memory before the first, after the first, the hundredth and the thousandth, and once
// the model has been released.
void BM_ThousandDictations(benchmark::State& state)
{
    if (!test::Librivox::installed() || !platform::SphinxEngine::modelInstalled()) {
        state.SkipWithError("the model or pocketsphinx-testdata is not installed");
        return;
    }
    auto& engine = platform::SphinxEngine::shared();
    for (auto _ : state) {
        Rig rig(platform::makeSphinxSpeech());
        rig.audio->setInputFormat({16000, 1});
        const auto recording = test::Librivox::audio("sense_and_sensibility_01_austen_64kb-0930");
        // Six whole tap buffers (0.77 s, "he might"), four of them voiced.
        const auto clip = platform::AudioBuffer::fromChannels(
            16000, {std::vector<float>(recording.channel(0).begin(), recording.channel(0).begin() + 6 * 2048)});
        auto dictate = [&] {
            const int before = rig.delivered;
            rig.controller->beginRecording();
            rig.platform.loop().runUntilIdle();
            rig.audio->feed(clip);
            rig.platform.loop().runUntilIdle();
            rig.controller->endRecording();
            const auto ended = std::chrono::steady_clock::now();
            while (rig.delivered == before && since(ended) < 30000) {
                rig.platform.loop().runUntilIdle();
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            engine.waitUntilIdle();
            // The user pauses before the next one: the controller's timers of this dictation run out.
            rig.platform.loop().advanceBy(10);
            return rig.delivered > before;
        };
        const long before = residentKiB();
        if (!dictate()) {
            state.SkipWithError("a dictation delivered nothing");
            break;
        }
        const long afterFirst = residentKiB();
        long afterHundred = 0;
        for (int i = 1; i < 1000; ++i) {
            dictate();
            if (i == 99)
                afterHundred = residentKiB();
        }
        const long afterThousand = residentKiB();
        rig.platform.loop().advanceBy(platform::SphinxEngine::releaseSeconds);
        engine.waitUntilIdle();
        const long released = residentKiB();
        state.counters["dictations"] = rig.delivered;
        state.counters["rss_before_MB"] = static_cast<double>(before) / 1024;
        state.counters["rss_first_MB"] = static_cast<double>(afterFirst) / 1024;
        state.counters["rss_1000_MB"] = static_cast<double>(afterThousand) / 1024;
        state.counters["rss_100_MB"] = static_cast<double>(afterHundred) / 1024;
        state.counters["growth_MB"] = static_cast<double>(afterThousand - afterFirst) / 1024;
        state.counters["rss_released_MB"] = static_cast<double>(released) / 1024;
        state.counters["model_loaded"] = engine.modelLoaded();
    }
}
BENCHMARK(BM_ThousandDictations)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (auto status = bench::runSampleIfAsked(argc, argv, kSamples))
        return *status;
    return bench::runBenchmarks(argc, argv);
}

// The PocketSphinx recogniser on the five librivox recordings of Debian's pocketsphinx-testdata, fed in
// 2048-frame buffers as the capture tap delivers them, either as recorded (16 kHz mono) or converted to the
// capture's usual 48 kHz stereo (linear interpolation, which the recogniser's resampler undoes).
//
// Warm, in this process, one recording after the other (the decoders have heard the ones before):
// BM_SphinxDecode: all audio appended at once, then endAudio(); "rtf" is the wall time until the last final
// result over the audio's duration. One worker thread decodes, so this is the load on one core.
// BM_SphinxFinalLatency: buffers appended at real-time pace; "median_ms" and "max_ms" are the times from
// endAudio() to the final result's callback, over the five recordings.
// Both report "wer_percent", the word errors over the five.
//
// Cold: BM_SphinxFirstRecognition runs each recording as the first recognition of a process of its own
// (orvane_sphinx_first_recognition, at real-time pace), as the first dictation after a launch: the same
// latency figures, the model's load ("load_ms") and the word errors.
// BM_SphinxFirstAgainstLater weighs the first recognition of a process against a later one over every
// phase of the audio against the recogniser's 10 ms frames: each recording with 0, 10, ... 150 frames of
// silence before it, recognised first in a process of its own and second after the recording before it.
// "first_wer_percent" and "later_wer_percent" are the word errors over all the phases, "first_worst_percent",
// "first_best_percent", "later_worst_percent" and "later_best_percent" those of the worst and best phase: the
// spread a dictation's start, which falls anywhere in a frame, gives the five recordings.
//
// The bare decoder: BM_SphinxEndOfUtterance times PocketSphinx's end-of-utterance call (ps_end_utt) after
// utterances of 5, 20 and 60 seconds, the whole audio decoded before.
//
// Before the benchmarks run, the model's warm-up (from the factory to the first answer) is printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include "Librivox.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/sphinx/SphinxPlatform.h"

using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

const std::filesystem::path kLibrivox = "/usr/share/pocketsphinx/test/data/librivox";
constexpr std::size_t kBufferFrames = 2048;

struct Recording {
    std::string id;
    std::vector<platform::AudioBufferRef> buffers;
    double seconds = 0;
};

// The samples of a 16-bit mono PCM WAV file (the librivox recordings' format), as floats.
std::vector<float> readMonoWav(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            const std::size_t count = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
            for (std::size_t i = 0; i < count; ++i) {
                std::int16_t s = 0;
                std::memcpy(&s, bytes.data() + at + 8 + 2 * i, 2);
                samples.push_back(static_cast<float>(s) / 32768.0f);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

Recording prepare(const std::filesystem::path& path, bool stereo48k)
{
    std::vector<float> mono = readMonoWav(path);
    double rate = 16000;
    std::vector<std::vector<float>> channels{mono};
    if (stereo48k && !mono.empty()) {
        rate = 48000;
        std::vector<float> up((mono.size() - 1) * 3 + 1);
        for (std::size_t n = 0; n < up.size(); ++n) {
            const std::size_t i = n / 3;
            const float fraction = static_cast<float>(n % 3) / 3.0f;
            up[n] = mono[i] + (mono[std::min(i + 1, mono.size() - 1)] - mono[i]) * fraction;
        }
        channels = {up, up};
    }
    Recording recording;
    const std::size_t frames = channels[0].size();
    recording.seconds = static_cast<double>(frames) / rate;
    for (std::size_t start = 0; start < frames; start += kBufferFrames) {
        const std::size_t n = std::min(kBufferFrames, frames - start);
        std::vector<std::vector<float>> piece;
        for (const auto& c : channels)
            piece.emplace_back(c.begin() + static_cast<std::ptrdiff_t>(start),
                               c.begin() + static_cast<std::ptrdiff_t>(start + n));
        recording.buffers.push_back(
            std::make_shared<platform::AudioBuffer>(platform::AudioBuffer::fromChannels(rate, std::move(piece))));
    }
    return recording;
}

std::vector<Recording> recordings(bool stereo48k)
{
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kLibrivox, error))
        if (entry.path().extension() == ".wav")
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<Recording> out;
    for (const auto& path : paths) {
        out.push_back(prepare(path, stereo48k));
        out.back().id = path.stem().string();
    }
    return out;
}

// The end of one task: when its final result (or error) arrived, and its text.
class Finish {
public:
    platform::SpeechRecognizer::Callback callback()
    {
        return [this](std::optional<platform::RecognitionResult> result, std::optional<platform::PlatformError> error) {
            if ((result && result->isFinal) || error) {
                std::lock_guard lock(m_mutex);
                m_at = Clock::now();
                if (result)
                    m_text = result->text;
                m_changed.notify_all();
            }
        };
    }
    Clock::time_point wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_at.has_value(); });
        return *m_at;
    }
    std::string text()
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Clock::time_point> m_at;
    std::string m_text;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double wordErrorPercent(const std::map<std::string, std::string>& texts)
{
    return test::Librivox::wordErrorRate(test::Librivox::fixture("references.txt"), texts);
}

std::shared_ptr<platform::SpeechRecognizer> recognizer()
{
    static const std::shared_ptr<platform::Speech> speech = platform::makeSphinxSpeech();
    return speech ? speech->recognizer("en-US") : nullptr;
}

void BM_SphinxDecode(benchmark::State& state)
{
    const auto all = recordings(state.range(0) != 0);
    auto engine = recognizer();
    if (!engine || all.empty()) {
        state.SkipWithError("the model or pocketsphinx-testdata is not installed");
        return;
    }
    double audio = 0, wall = 0;
    std::map<std::string, std::string> texts;
    for (auto _ : state) {
        for (const auto& recording : all) {
            Finish finish;
            const auto start = Clock::now();
            auto request = engine->makeRequest();
            auto task = engine->startTask(request, finish.callback());
            for (const auto& buffer : recording.buffers)
                request->append(buffer);
            request->endAudio();
            wall += std::chrono::duration<double>(finish.wait() - start).count();
            audio += recording.seconds;
            texts[recording.id] = finish.text();
        }
    }
    state.counters["rtf"] = wall / audio;
    state.counters["audio_s"] = audio / static_cast<double>(state.iterations());
    state.counters["wer_percent"] = wordErrorPercent(texts); // of the last pass
}
BENCHMARK(BM_SphinxDecode)
    ->ArgName("stereo48k")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SphinxFinalLatency(benchmark::State& state)
{
    const auto all = recordings(state.range(0) != 0);
    auto engine = recognizer();
    if (!engine || all.empty()) {
        state.SkipWithError("the model or pocketsphinx-testdata is not installed");
        return;
    }
    std::vector<double> latencies;
    std::map<std::string, std::string> texts;
    for (auto _ : state) {
        for (const auto& recording : all) {
            Finish finish;
            auto request = engine->makeRequest();
            auto task = engine->startTask(request, finish.callback());
            const auto start = Clock::now();
            double fed = 0;
            for (const auto& buffer : recording.buffers) {
                fed += static_cast<double>(buffer->frameLength()) / buffer->format().sampleRate;
                // A capture hands a buffer over once it has been recorded in full.
                std::this_thread::sleep_until(
                    start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(fed)));
                request->append(buffer);
            }
            const auto ended = Clock::now();
            request->endAudio();
            latencies.push_back(std::chrono::duration<double, std::milli>(finish.wait() - ended).count());
            texts[recording.id] = finish.text();
        }
    }
    state.counters["median_ms"] = median(latencies);
    state.counters["max_ms"] = *std::max_element(latencies.begin(), latencies.end());
    state.counters["wer_percent"] = wordErrorPercent(texts);
}
BENCHMARK(BM_SphinxFinalLatency)
    ->ArgName("stereo48k")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef ORVANE_SPHINX_FIRST_RECOGNITION

void BM_SphinxFirstRecognition(benchmark::State& state)
{
    if (!test::Librivox::installed()) {
        state.SkipWithError("pocketsphinx-testdata is not installed");
        return;
    }
    auto launcher = platform::makePosixProcessLauncher();
    std::vector<double> latencies, loads;
    std::map<std::string, std::string> texts;
    for (auto _ : state) {
        for (const auto& id : test::Librivox::ids()) {
            auto run = launcher->run({ORVANE_SPHINX_FIRST_RECOGNITION,
                                      {"--real-time", test::Librivox::path(id).string()},
                                      std::nullopt,
                                      {}});
            if (!run || run.value().exitStatus != 0) {
                state.SkipWithError("orvane_sphinx_first_recognition failed");
                return;
            }
            const std::string& output = run.value().output;
            texts[id] = test::Librivox::outputField(output, "text");
            loads.push_back(std::strtod(test::Librivox::outputField(output, "load_ms").c_str(), nullptr));
            latencies.push_back(std::strtod(test::Librivox::outputField(output, "final_ms").c_str(), nullptr));
        }
    }
    state.counters["median_ms"] = median(latencies);
    state.counters["max_ms"] = *std::max_element(latencies.begin(), latencies.end());
    state.counters["load_ms"] = median(loads);
    state.counters["wer_percent"] = wordErrorPercent(texts);
}
BENCHMARK(BM_SphinxFirstRecognition)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SphinxFirstAgainstLater(benchmark::State& state)
{
    if (!test::Librivox::installed()) {
        state.SkipWithError("pocketsphinx-testdata is not installed");
        return;
    }
    auto launcher = platform::makePosixProcessLauncher();
    const auto ids = test::Librivox::ids();
    // The texts orvane_sphinx_first_recognition printed for the recordings, in order; empty when it failed.
    auto recognise = [&](long leadIn, std::vector<std::string> files) {
        std::vector<std::string> arguments = {"--lead-in", std::to_string(leadIn)};
        arguments.insert(arguments.end(), files.begin(), files.end());
        auto run = launcher->run({ORVANE_SPHINX_FIRST_RECOGNITION, arguments, std::nullopt, {}});
        if (!run || run.value().exitStatus != 0)
            return std::vector<std::string>();
        return test::Librivox::outputFields(run.value().output, "text");
    };
    std::vector<double> first, later;
    for (auto _ : state) {
        for (long leadIn = 0; leadIn < 160; leadIn += 10) {
            std::map<std::string, std::string> firstTexts, laterTexts;
            for (std::size_t n = 0; n < ids.size(); ++n) {
                const std::string file = test::Librivox::path(ids[n]).string();
                const std::string before = test::Librivox::path(ids[(n + ids.size() - 1) % ids.size()]).string();
                const auto alone = recognise(leadIn, {file});
                const auto second = recognise(leadIn, {before, file});
                if (alone.size() != 1 || second.size() != 2) {
                    state.SkipWithError("orvane_sphinx_first_recognition failed");
                    return;
                }
                firstTexts[ids[n]] = alone[0];
                laterTexts[ids[n]] = second[1];
            }
            first.push_back(wordErrorPercent(firstTexts));
            later.push_back(wordErrorPercent(laterTexts));
        }
    }
    auto mean = [](const std::vector<double>& values) {
        double sum = 0;
        for (double v : values)
            sum += v;
        return values.empty() ? 0 : sum / static_cast<double>(values.size());
    };
    state.counters["first_wer_percent"] = mean(first);
    state.counters["later_wer_percent"] = mean(later);
    state.counters["first_worst_percent"] = *std::max_element(first.begin(), first.end());
    state.counters["first_best_percent"] = *std::min_element(first.begin(), first.end());
    state.counters["later_worst_percent"] = *std::max_element(later.begin(), later.end());
    state.counters["later_best_percent"] = *std::min_element(later.begin(), later.end());
}
BENCHMARK(BM_SphinxFirstAgainstLater)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
#endif

// PocketSphinx itself, configured as the backend configures it: the end of one utterance of the given
// length (the librivox recordings one after the other, looped), after all its audio was processed.
void BM_SphinxEndOfUtterance(benchmark::State& state)
{
    const double seconds = static_cast<double>(state.range(0));
    std::vector<std::int16_t> samples;
    while (test::Librivox::installed() && static_cast<double>(samples.size()) / 16000 < seconds)
        for (const auto& id : test::Librivox::ids())
            for (float sample : test::Librivox::audio(id).channel(0))
                if (static_cast<double>(samples.size()) / 16000 < seconds)
                    samples.push_back(static_cast<std::int16_t>(std::lround(sample * 32767.0f)));
    const std::string model = "/usr/share/pocketsphinx/model/en-us";
    err_set_logfp(nullptr);
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (model + "/en-us").c_str(), "-lm",
                                   (model + "/en-us.lm.bin").c_str(), "-dict", (model + "/cmudict-en-us.dict").c_str(),
                                   "-logfn", "/dev/null", "-fwdflat", "no", "-bestpath", "no", nullptr);
    ps_decoder_t* decoder = config ? ps_init(config) : nullptr;
    if (!decoder || samples.empty()) {
        state.SkipWithError("the model or pocketsphinx-testdata is not installed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        ps_start_utt(decoder);
        for (std::size_t at = 0; at < samples.size(); at += kBufferFrames)
            ps_process_raw(decoder, samples.data() + at, std::min(kBufferFrames, samples.size() - at), FALSE, FALSE);
        state.ResumeTiming();
        ps_end_utt(decoder);
        benchmark::DoNotOptimize(ps_get_hyp(decoder, nullptr));
    }
    ps_free(decoder);
    cmd_ln_free_r(config);
}
BENCHMARK(BM_SphinxEndOfUtterance)
    ->ArgName("seconds")
    ->Arg(5)
    ->Arg(20)
    ->Arg(60)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The factory starts loading the model; an empty request is answered once the load is done.
void printWarmUp()
{
    const auto start = Clock::now();
    auto engine = recognizer();
    if (!engine)
        return;
    Finish finish;
    auto request = engine->makeRequest();
    auto task = engine->startTask(request, finish.callback());
    request->endAudio();
    const double ms = std::chrono::duration<double, std::milli>(finish.wait() - start).count();
    std::cout << "model warm-up (factory to first answer): " << ms << " ms\n";
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    printWarmUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

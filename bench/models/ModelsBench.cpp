// Costs of the catalogue and of the scoring: a catalogue look-up with the on-device figures kept (the
// settings window makes them while it builds; budget 10 µs), and the score of a 1,000-word hypothesis
// against a 1,000-word reference (budget 5 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TestPlatform.h"
#include "foundations/History.h"
#include "models/Benchmark.h"
#include "models/EngineCatalog.h"
#include "platform/Platform.h"

using namespace orvane;

namespace {

// The recogniser service of a Debian machine: one locale, on the device.
class OneLocaleSpeech final : public platform::Speech {
public:
    class Recognizer final : public platform::SpeechRecognizer {
    public:
        std::string localeIdentifier() const override { return "en-US"; }
        bool supportsOnDeviceRecognition() const override { return true; }
        std::shared_ptr<platform::RecognitionRequest> makeRequest() override { return nullptr; }
        std::shared_ptr<platform::RecognitionTask> startTask(std::shared_ptr<platform::RecognitionRequest>,
                                                             Callback) override
        {
            return nullptr;
        }
    };
    std::shared_ptr<platform::SpeechRecognizer> recognizer(const std::string& locale) override
    {
        return locale == "en-US" ? std::make_shared<Recognizer>() : nullptr;
    }
    std::vector<std::string> supportedLocales() override { return {"en-US"}; }
    platform::Authorization authorizationStatus() override { return platform::Authorization::authorized; }
    void requestAuthorization(std::function<void(platform::Authorization)> answer) override
    {
        answer(platform::Authorization::authorized);
    }
};

// Fake services over a temp folder with a history of 300 dictations.
struct CatalogPlatform {
    CatalogPlatform()
    {
        platform.services().clock = platform::makeSystemClock();
        platform.services().speech = std::make_shared<OneLocaleSpeech>();
        platform.apply();
        for (int i = 0; i < 300; ++i)
            History::append("a dictation of a few words", 2.0 + i % 7, 0.3 + (i % 5) * 0.1,
                            i % 3 ? "apple-on-device" : "server-transcription");
        EngineCatalog::engine("apple-on-device"); // the figures are measured once, here
    }
    test::TestPlatform platform;
};

void BM_EngineByIdOnDeviceRow(benchmark::State& state)
{
    CatalogPlatform p;
    for (auto _ : state)
        benchmark::DoNotOptimize(EngineCatalog::engine("apple-on-device"));
}
BENCHMARK(BM_EngineByIdOnDeviceRow)->Unit(benchmark::kMicrosecond);

void BM_EngineByIdLastRewriteRow(benchmark::State& state)
{
    CatalogPlatform p;
    for (auto _ : state)
        benchmark::DoNotOptimize(EngineCatalog::engine("llama-3.2-3b"));
}
BENCHMARK(BM_EngineByIdLastRewriteRow)->Unit(benchmark::kMicrosecond);

// 1,000 words of text with capitals and punctuation, and a hypothesis of 1,000 words with one word in ten
// substituted, one in twenty dropped and one in twenty added.
struct Texts {
    std::string reference;
    std::string hypothesis;
};

Texts thousandWords()
{
    static const char* vocabulary[] = {"the",   "Dashwood",  "family",  "had",    "long", "been",  "settled",
                                       "in",    "Sussex,",   "their",   "estate", "was",  "large", "and",
                                       "their", "residence", "Norland", "Park.",  "Its",  "many",  "generations"};
    constexpr std::size_t size = sizeof vocabulary / sizeof *vocabulary;
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    Texts texts;
    int hypothesisWords = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::string word = vocabulary[next() % size];
        texts.reference += word + " ";
        if (i % 20 == 7)
            continue; // dropped
        texts.hypothesis += (i % 10 == 3 ? std::string("substituted") : word) + " ";
        ++hypothesisWords;
        if (i % 20 == 13 && hypothesisWords < 1000) {
            texts.hypothesis += "inserted ";
            ++hypothesisWords;
        }
    }
    return texts;
}

void BM_Score1000Words(benchmark::State& state)
{
    const Texts texts = thousandWords();
    for (auto _ : state)
        benchmark::DoNotOptimize(WordErrorRate::score(texts.reference, texts.hypothesis));
    state.counters["words"] = static_cast<double>(WordErrorRate::normalize(texts.hypothesis).size());
}
BENCHMARK(BM_Score1000Words)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

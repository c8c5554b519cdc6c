#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestPlatform.h"
#include "foundations/History.h"
#include "models/EngineCatalog.h"
#include "models/Metrics.h"

using namespace orvane;

namespace {

// Locales of a recogniser service: each either runs on the device, has a recogniser that does not, or
// has no recogniser at all. Counts how often the locales are enumerated and how many recognisers are made
// (making one is what loads a model).
class FakeSpeech final : public platform::Speech {
public:
    enum class Kind { onDevice, serverOnly, noRecognizer };

    explicit FakeSpeech(std::vector<std::pair<std::string, Kind>> locales) : m_locales(std::move(locales)) {}

    std::atomic<int> enumerations{0};
    std::atomic<int> recognizers{0};

    std::shared_ptr<platform::SpeechRecognizer> recognizer(const std::string& locale) override
    {
        ++recognizers;
        for (const auto& [id, kind] : m_locales)
            if (id == locale && kind != Kind::noRecognizer)
                return std::make_shared<Recognizer>(id, kind == Kind::onDevice);
        return nullptr;
    }
    bool supportsOnDeviceRecognition(const std::string& locale) override
    {
        for (const auto& [id, kind] : m_locales)
            if (id == locale)
                return kind == Kind::onDevice;
        return false;
    }
    std::vector<std::string> supportedLocales() override
    {
        ++enumerations;
        std::vector<std::string> ids;
        for (const auto& entry : m_locales)
            ids.push_back(entry.first);
        return ids;
    }
    platform::Authorization authorizationStatus() override { return platform::Authorization::authorized; }
    void requestAuthorization(std::function<void(platform::Authorization)> answer) override
    {
        answer(platform::Authorization::authorized);
    }

private:
    class Recognizer final : public platform::SpeechRecognizer {
    public:
        Recognizer(std::string locale, bool onDevice) : m_locale(std::move(locale)), m_onDevice(onDevice) {}
        std::string localeIdentifier() const override { return m_locale; }
        bool supportsOnDeviceRecognition() const override { return m_onDevice; }
        std::shared_ptr<platform::RecognitionRequest> makeRequest() override { return nullptr; }
        std::shared_ptr<platform::RecognitionTask> startTask(std::shared_ptr<platform::RecognitionRequest>,
                                                             Callback) override
        {
            return nullptr;
        }

    private:
        std::string m_locale;
        bool m_onDevice;
    };

    std::vector<std::pair<std::string, Kind>> m_locales;
};

using Kind = FakeSpeech::Kind;

// A platform of fakes with a recogniser service whose only on-device locale is US English, as with
// Debian's model.
class CatalogTest : public ::testing::Test {
protected:
    CatalogTest() { installSpeech({{"en-US", Kind::onDevice}}); }

    std::shared_ptr<FakeSpeech> installSpeech(std::vector<std::pair<std::string, Kind>> locales)
    {
        auto speech = std::make_shared<FakeSpeech>(std::move(locales));
        platform.services().speech = speech;
        platform.apply();
        return speech;
    }

    static std::optional<double> onDeviceSpeed()
    {
        return EngineCatalog::engine("apple-on-device")->metrics.realtimeFactor;
    }

    test::TestPlatform platform;
};

struct Row {
    const char* id;
    const char* name;
    const char* vendor;
    EngineStatus status;
    std::optional<std::string> repo;
    const char* note;
};

using enum EngineStatus;

const Row dictationTable[] = {
    {.id = "apple-on-device",
     .name = "PocketSphinx",
     .vendor = "CMU Sphinx, Debian's US English model",
     .status = installed,
     .repo = std::nullopt,
     .note =
         "Built in, no download: PocketSphinx with Debian's US English model. Weakest on names and jargon — that is "
         "what the rewrite and dictionary stages are for."},
    {.id = "server-transcription",
     .name = "Whisper via local server",
     .vendor = "mlx_audio / whisper.cpp",
     .status = installable,
     .repo = std::nullopt,
     .note = "Runs on this computer, nothing uploaded. Needs the server started once; Orvane finds it on "
             "127.0.0.1:8020 and "
             "stops "
             "offering it if it is not there."},
    {.id = "whisper-large-v3-turbo",
     .name = "Whisper Large v3 Turbo",
     .vendor = "OpenAI / whisper.cpp",
     .status = installable,
     .repo = "mlx-community/whisper-large-v3-turbo",
     .note = "The default: 97% of words correct on this computer at 33× real time, for 1.6 GB of weights and 1.8 GB of "
             "memory."},
    {.id = "whisper-small-en",
     .name = "Whisper Small EN",
     .vendor = "OpenAI / whisper.cpp",
     .status = installable,
     .repo = "mlx-community/whisper-small.en-mlx",
     .note = "Same path as Turbo, smaller and faster, English only."},
    {.id = "parakeet-tdt-v3",
     .name = "Parakeet TDT v3",
     .vendor = "NVIDIA (Core ML)",
     .status = planned,
     .repo = std::nullopt,
     .note = "Runs on the Neural Engine. Needs a Core ML conversion step before it can ship."},
    {.id = "parakeet-unified",
     .name = "Parakeet Unified 0.6B",
     .vendor = "NVIDIA (Core ML)",
     .status = planned,
     .repo = std::nullopt,
     .note = "English only, and the only Parakeet that punctuates and capitalises by itself."},
    {.id = "parakeet-tdt-ctc-110m",
     .name = "Parakeet TDT-CTC 110M",
     .vendor = "NVIDIA (Core ML)",
     .status = planned,
     .repo = std::nullopt,
     .note = "The tiny one: built for machines where the bigger models would not fit."},
    {.id = "voxtral-small-24b",
     .name = "Voxtral Small 24B",
     .vendor = "Mistral (MLX)",
     .status = planned,
     .repo = std::nullopt,
     .note = "The most accurate open model that fits on one computer: about 13 GB at 4-bit, so it is the choice for a "
             "32 GB "
             "machine, not the default. The headline accuracy figure comes from this row."},
    {.id = "granite-speech-4.1-2b",
     .name = "Granite Speech 4.1 2B",
     .vendor = "IBM (MLX)",
     .status = planned,
     .repo = std::nullopt,
     .note = "Top of the open leaderboard at a fifth of Voxtral's memory, and it punctuates and capitalises by itself. "
             "Next "
             "model to wire up."},
    {.id = "qwen3-asr-1.7b",
     .name = "Qwen3-ASR 1.7B",
     .vendor = "Alibaba (MLX)",
     .status = planned,
     .repo = std::nullopt,
     .note = "Widest language coverage in the pack, and it takes vocabulary hints natively."},
    {.id = "qwen3-asr-0.6b",
     .name = "Qwen3-ASR 0.6B",
     .vendor = "Alibaba (MLX)",
     .status = planned,
     .repo = std::nullopt,
     .note = "Same languages as the 1.7B, much smaller, less accurate on hard audio."},
    {.id = "voxtral-mini",
     .name = "Voxtral Mini 4B Realtime",
     .vendor = "Mistral (MLX)",
     .status = planned,
     .repo = std::nullopt,
     .note = "Apache 2.0, built for streaming, and the heaviest model in the pack to keep resident."},
    {.id = "moonshine-base",
     .name = "Moonshine Base",
     .vendor = "Useful Sensors",
     .status = planned,
     .repo = std::nullopt,
     .note = "English, tiny, and fast on short utterances rather than long ones."},
    {.id = "nemotron-asr",
     .name = "Nemotron ASR 600M",
     .vendor = "NVIDIA",
     .status = planned,
     .repo = std::nullopt,
     .note = "Streaming transducer: text appears while you speak instead of after you stop."},
    {.id = "cactus-needle-whistle",
     .name = "Cactus Whistle (Needle 3)",
     .vendor = "Cactus Compute",
     .status = planned,
     .repo = std::nullopt,
     .note = "17 MB, seven European languages, CPU only. Weaker than the Whisper models here (4.31% vendor-reported on "
             "test-clean), so it is a candidate for a tiny build rather than the default."},
};

const Row rewriteTable[] = {
    {.id = "rules-only",
     .name = "Rules only",
     .vendor = "Orvane",
     .status = installed,
     .repo = std::nullopt,
     .note = "Filler removal, spoken punctuation, dictionary and capitalization. No model, no latency."},
    {.id = "apple-foundation-models",
     .name = "Apple Foundation Models",
     .vendor = "Apple",
     .status = planned,
     .repo = std::nullopt,
     .note = "On-device system model, nothing leaves this computer. Availability varies by machine and OS."},
    {.id = "server-rewrite",
     .name = "Local model via server",
     .vendor = "mlx_lm / any OpenAI-compatible server",
     .status = installable,
     .repo = std::nullopt,
     .note =
         "Cleans punctuation, names and fillers without changing your wording. Swap the model by restarting the server "
         "with a different --model; Orvane does not care which one."},
    {.id = "qwen3-1.7b",
     .name = "Qwen3 1.7B Instruct",
     .vendor = "Alibaba / MLX",
     .status = installable,
     .repo = std::nullopt,
     .note = "Small enough to stay interactive on this class of machine. Needs an MLX runtime and a prompt contract."},
    {.id = "llama-3.2-3b",
     .name = "Llama 3.2 3B Instruct",
     .vendor = "Meta / MLX",
     .status = installable,
     .repo = std::nullopt,
     .note = "Better edits, more memory and latency. Only worth it once the small model is measured."},
};

void expectRows(const std::vector<EngineSpec>& rows, const Row* expected, std::size_t count, EngineRole role)
{
    ASSERT_EQ(rows.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].vendor, expected[i].vendor);
        EXPECT_EQ(rows[i].role, role);
        EXPECT_EQ(rows[i].status, expected[i].status);
        EXPECT_EQ(rows[i].repo, expected[i].repo);
        EXPECT_EQ(rows[i].note, expected[i].note);
    }
}

using Sources = std::map<std::string, std::string>;

EngineMetrics figures(std::optional<double> wer, std::optional<double> rtf, std::optional<std::int64_t> memory,
                      std::optional<std::int64_t> download, std::optional<std::int64_t> languages, Sources sources = {})
{
    return EngineMetrics{wer, rtf, memory, download, languages, std::move(sources)};
}

const std::string onThisComputer = "measured on this computer";
const std::string weightFiles = "weight files, measured";

} // namespace

TEST_F(CatalogTest, RowsIdsAndNotesAreExactlyTheCatalogue)
{
    expectRows(EngineCatalog::dictationEngines(), dictationTable, std::size(dictationTable), EngineRole::dictation);
    expectRows(EngineCatalog::rewriteModels(), rewriteTable, std::size(rewriteTable), EngineRole::rewrite);
}

TEST_F(CatalogTest, FiguresOfEveryRow)
{
    const std::nullopt_t none = std::nullopt;
    const std::map<std::string, EngineMetrics> expected = {
        // No history: nothing timed; built in; the recogniser's one on-device language.
        {"apple-on-device", figures(none, none, none, 0, 1)},
        {"server-transcription", figures(none, none, none, none, 99)},
        {"whisper-large-v3-turbo", figures(2.63, 0.03, 1771, 1614, 99,
                                           {{"wordErrorRate", "measured here on LibriSpeech test-clean, 200 clips"},
                                            {"memoryMB", "peak RSS measured here"},
                                            {"downloadMB", weightFiles}})},
        {"whisper-small-en", figures(none, none, none, none, 1)}, // in no table: the fallback count alone
        {"parakeet-tdt-v3",
         figures(7.1, none, none, 2509, 25, {{"wordErrorRate", onThisComputer}, {"downloadMB", weightFiles}})},
        {"parakeet-unified",
         figures(6.5, none, none, 2472, 1, {{"wordErrorRate", onThisComputer}, {"downloadMB", weightFiles}})},
        {"parakeet-tdt-ctc-110m",
         figures(6.5, none, none, 2472, 1, {{"wordErrorRate", onThisComputer}, {"downloadMB", weightFiles}})},
        {"voxtral-small-24b", figures(2.8, none, none, none, 8, {{"wordErrorRate", "Artificial Analysis AA-WER v2"}})},
        {"granite-speech-4.1-2b",
         figures(5.33, none, none, none, 6, {{"wordErrorRate", "Hugging Face Open ASR Leaderboard"}})},
        {"qwen3-asr-1.7b",
         figures(5.8, none, none, 2468, 52, {{"wordErrorRate", onThisComputer}, {"downloadMB", weightFiles}})},
        {"qwen3-asr-0.6b", figures(none, none, none, none, 52)},
        {"voxtral-mini", figures(none, none, none, none, 8)},
        {"moonshine-base", figures(none, none, none, none, 1)},
        {"nemotron-asr", figures(none, none, none, none, 40)},
        // The table's 7 languages win over the fallback of 1.
        {"cactus-needle-whistle",
         figures(4.31, none, none, 17, 7,
                 {{"wordErrorRate", "Cactus Compute release notes, LibriSpeech test-clean (vendor-reported)"},
                  {"downloadMB", weightFiles}})},
        {"rules-only", figures(none, none, none, none, none)},
        {"apple-foundation-models", figures(none, none, none, none, none)},
        {"server-rewrite", figures(none, none, none, none, none)},
        {"qwen3-1.7b", figures(none, none, none, none, 30)},
        {"llama-3.2-3b", figures(none, none, none, none, 8)},
    };
    auto rows = EngineCatalog::dictationEngines();
    for (auto& spec : EngineCatalog::rewriteModels())
        rows.push_back(spec);
    ASSERT_EQ(rows.size(), expected.size());
    for (const EngineSpec& spec : rows) {
        SCOPED_TRACE(spec.id);
        ASSERT_TRUE(expected.count(spec.id));
        EXPECT_EQ(spec.metrics, expected.at(spec.id));
    }
    EXPECT_EQ(Metrics::source("whisper-small-en"), "not measured");
}

TEST_F(CatalogTest, EngineLooksUpTheExactIdDictationRowsFirst)
{
    const auto dictation = EngineCatalog::dictationEngines();
    const auto rewrite = EngineCatalog::rewriteModels();
    EXPECT_EQ(EngineCatalog::engine("apple-on-device"), dictation[0]);
    EXPECT_EQ(EngineCatalog::engine("cactus-needle-whistle"), dictation[14]);
    EXPECT_EQ(EngineCatalog::engine("server-rewrite"), rewrite[2]);
    EXPECT_EQ(EngineCatalog::engine("llama-3.2-3b"), rewrite[4]);
    for (const char* id : {"Apple-On-Device", "apple-on-device ", "", "mlx-community/whisper-small.en-mlx"})
        EXPECT_FALSE(EngineCatalog::engine(id)) << id;
}

TEST_F(CatalogTest, DefaultEngineFollowsTheServedRepository)
{
    const struct {
        std::optional<std::string> served;
        const char* engine;
    } cases[] = {
        {std::nullopt, "apple-on-device"},
        {"", "apple-on-device"},
        {"mlx-community/whisper-large-v3-turbo", "server-transcription"},
        {"mlx-community/whisper-small.en-mlx", "server-transcription"}, // not the matching row's own id
        {"mlx-community/whisper-tiny", "apple-on-device"},
        {"MLX-community/whisper-large-v3-turbo", "apple-on-device"},
        {"whisper-small-en", "apple-on-device"}, // a catalogue id is not a repository
    };
    for (const auto& c : cases)
        EXPECT_EQ(EngineCatalog::defaultEngine(c.served), c.engine) << c.served.value_or("(none)");
}

TEST_F(CatalogTest, OnDeviceSpeedIsTheRoundedMedianOfRecentOnDeviceDictations)
{
    struct Entry {
        double audio;
        double latency;
        const char* engine = "apple-on-device";
        int times = 1;
    };
    const struct {
        const char* what;
        std::vector<Entry> oldestFirst;
        std::optional<double> speed;
    } cases[] = {
        {"no history", {}, std::nullopt},
        {"even count takes the upper middle", {{1, 0.1}, {1, 0.4}, {1, 0.2}, {1, 0.3}}, 0.3},
        {"halves round away from zero", {{2, 0.125}}, 0.063},
        {"0.5 s of audio or no latency is ignored", {{0.5, 0.4}, {2, 0}, {1, 0.2}}, 0.2},
        {"other engines' dictations are ignored", {{1, 0.2}, {1, 0.9, "server-transcription", 3}}, 0.2},
        {"only the 200 most recent on-device entries count",
         {{1, 0.9, "apple-on-device", 10}, {1, 0.1, "apple-on-device", 200}},
         0.1},
        {"recent server dictations do not push the on-device ones out",
         {{1, 0.9, "apple-on-device", 10}, {1, 0.2, "apple-on-device", 190}, {1, 0.5, "server-transcription", 300}},
         0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestPlatform fresh; // an empty history of its own
        fresh.services().speech = platform.services().speech;
        fresh.apply();
        for (const Entry& e : c.oldestFirst)
            for (int i = 0; i < e.times; ++i)
                History::append("text", e.audio, e.latency, e.engine);
        EXPECT_EQ(onDeviceSpeed(), c.speed);
        EXPECT_EQ(EngineCatalog::dictationEngines()[0].metrics.realtimeFactor, c.speed);
    }
}

TEST_F(CatalogTest, LanguageCountIsTheLocalesThatRunOnTheDevice)
{
    const auto speech = installSpeech({{"en-US", Kind::onDevice},
                                       {"de-DE", Kind::serverOnly},
                                       {"fr-FR", Kind::noRecognizer},
                                       {"en-GB", Kind::onDevice}});
    EXPECT_EQ(EngineCatalog::engine("apple-on-device")->metrics.languages, 2);
    EXPECT_EQ(speech->recognizers, 0); // counted without making (and so loading) a recogniser
    installSpeech({});
    EXPECT_EQ(EngineCatalog::engine("apple-on-device")->metrics.languages, 0);
}

TEST_F(CatalogTest, OnDeviceFiguresAreKeptUntilTheHistoryGrows)
{
    const auto speech = installSpeech({{"en-US", Kind::onDevice}});
    History::append("one", 1, 0.2, "apple-on-device");
    EXPECT_EQ(onDeviceSpeed(), 0.2);

    // Lines that reach the files behind the history's back are not read while nothing was appended.
    std::ofstream(History::directory() / "edited.jsonl")
        << R"({"text":"x","engine":"apple-on-device","audio_seconds":1,"latency_seconds":0.8})"
        << "\n"
        << R"({"text":"y","engine":"apple-on-device","audio_seconds":1,"latency_seconds":0.9})"
        << "\n";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(onDeviceSpeed(), 0.2);
        EXPECT_EQ(EngineCatalog::dictationEngines()[0].metrics.realtimeFactor, 0.2);
    }

    History::append("two", 1, 0.3, "apple-on-device");
    EXPECT_EQ(onDeviceSpeed(), 0.8);           // 0.2, 0.3, 0.8, 0.9: the history is read again
    EXPECT_EQ(speech->enumerations.load(), 1); // the locales are not enumerated again for a new dictation
}

TEST_F(CatalogTest, RowsRoundTripThroughJSON)
{
    auto rows = EngineCatalog::dictationEngines();
    for (auto& spec : EngineCatalog::rewriteModels())
        rows.push_back(spec);
    for (const EngineSpec& spec : rows)
        EXPECT_EQ(decodeEngineSpec(toJSON(spec)), spec) << spec.id;

    const nlohmann::json small = toJSON(*EngineCatalog::engine("whisper-small-en"));
    EXPECT_EQ(small, nlohmann::json::parse(R"({"id":"whisper-small-en","name":"Whisper Small EN",
        "vendor":"OpenAI / whisper.cpp","role":"dictation","status":"installable","metrics":{"languages":1,
        "sources":{}},"note":"Same path as Turbo, smaller and faster, English only.",
        "repo":"mlx-community/whisper-small.en-mlx"})"));

    nlohmann::json odd = small;
    odd["metrics"] = {{"sources", nlohmann::json::object()}, {"memoryMB", nullptr}};
    odd.erase("repo");
    const auto decoded = decodeEngineSpec(odd);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->repo);
    EXPECT_EQ(decoded->metrics, EngineMetrics{});
    for (const auto& [key, value] : std::vector<std::pair<std::string, nlohmann::json>>{
             {"role", "speech"}, {"status", "ready"}, {"id", 3}, {"metrics", nlohmann::json::object()}}) {
        nlohmann::json bad = small;
        bad[key] = value;
        EXPECT_FALSE(decodeEngineSpec(bad)) << key;
    }
}

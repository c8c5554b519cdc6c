// The browser's wording, ordering and filtering over the real catalogue, and what its repository rows
// show for each install state. No server and no view: the state is set by hand.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ScriptedSpeech.h"
#include "TestPlatform.h"
#include "models/EngineCatalog.h"
#include "models/browser/MetricScale.h"
#include "models/browser/ModelTable.h"

using namespace orvane;
using Column = ModelTable::Column;
using Filter = ModelTable::Filter;
using Phase = ModelTable::Phase;
using Control = ModelTable::Control;
using Names = std::vector<std::string>;

namespace {

const std::string turbo = "whisper-large-v3-turbo";
const std::string turboRepo = "mlx-community/whisper-large-v3-turbo";
const std::string smallEN = "whisper-small-en";

// The real catalogue, with a recogniser service whose only on-device locale is US English (so the
// on-device row lists 1 language) and no dictation history (so it has no speed).
class ModelTableTest : public ::testing::Test {
protected:
    ModelTableTest()
    {
        platform.services().speech = std::make_shared<test::ScriptedSpeech>();
        platform.apply();
        state.engines = EngineCatalog::dictationEngines();
    }

    Names names() const
    {
        Names out;
        for (const EngineSpec* row : state.rows())
            out.push_back(row->name);
        return out;
    }

    const EngineSpec& engine(const std::string& id) const { return *state.engine(id); }

    test::TestPlatform platform;
    ModelTable::State state;
};

const Names byName = {"Cactus Whistle (Needle 3)",
                      "Granite Speech 4.1 2B",
                      "Moonshine Base",
                      "Nemotron ASR 600M",
                      "Parakeet TDT v3",
                      "Parakeet TDT-CTC 110M",
                      "Parakeet Unified 0.6B",
                      "PocketSphinx",
                      "Qwen3-ASR 0.6B",
                      "Qwen3-ASR 1.7B",
                      "Voxtral Mini 4B Realtime",
                      "Voxtral Small 24B",
                      "Whisper Large v3 Turbo",
                      "Whisper Small EN",
                      "Whisper via local server"};

// byName without the given rows, in name order: the rows a figure sort lists after those with the figure.
Names restByName(const Names& listed)
{
    Names rest;
    for (const auto& name : byName)
        if (std::find(listed.begin(), listed.end(), name) == listed.end())
            rest.push_back(name);
    return rest;
}

Names concat(Names a, const Names& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SortCase {
    Column sort;
    bool ascending;
    Names withFigure; // in the expected order; every other row follows by name
};

TEST_F(ModelTableTest, EverySortKeyWithItsTieBreaksInBothDirections)
{
    const Names wer = {"Whisper Large v3 Turbo", "Voxtral Small 24B", "Cactus Whistle (Needle 3)",
                       "Granite Speech 4.1 2B",  "Qwen3-ASR 1.7B",    "Parakeet TDT-CTC 110M",
                       "Parakeet Unified 0.6B",  "Parakeet TDT v3"};
    const Names werDown = {"Parakeet TDT v3",   "Parakeet TDT-CTC 110M", "Parakeet Unified 0.6B",
                           "Qwen3-ASR 1.7B",    "Granite Speech 4.1 2B", "Cactus Whistle (Needle 3)",
                           "Voxtral Small 24B", "Whisper Large v3 Turbo"};
    const Names size = {"PocketSphinx",   "Cactus Whistle (Needle 3)", "Whisper Large v3 Turbo",
                        "Qwen3-ASR 1.7B", "Parakeet TDT-CTC 110M",     "Parakeet Unified 0.6B",
                        "Parakeet TDT v3"};
    const Names sizeDown = {"Parakeet TDT v3", "Parakeet TDT-CTC 110M",  "Parakeet Unified 0.6B",
                            "Qwen3-ASR 1.7B",  "Whisper Large v3 Turbo", "Cactus Whistle (Needle 3)",
                            "PocketSphinx"};
    // Every row lists its languages; ties go by name in both directions.
    const Names langsDown = {"Whisper Large v3 Turbo",
                             "Whisper via local server",
                             "Qwen3-ASR 0.6B",
                             "Qwen3-ASR 1.7B",
                             "Nemotron ASR 600M",
                             "Parakeet TDT v3",
                             "Voxtral Mini 4B Realtime",
                             "Voxtral Small 24B",
                             "Cactus Whistle (Needle 3)",
                             "Granite Speech 4.1 2B",
                             "Moonshine Base",
                             "Parakeet TDT-CTC 110M",
                             "Parakeet Unified 0.6B",
                             "PocketSphinx",
                             "Whisper Small EN"};
    const Names langsUp = {
        "Moonshine Base",    "Parakeet TDT-CTC 110M",  "Parakeet Unified 0.6B",     "PocketSphinx",
        "Whisper Small EN",  "Granite Speech 4.1 2B",  "Cactus Whistle (Needle 3)", "Voxtral Mini 4B Realtime",
        "Voxtral Small 24B", "Parakeet TDT v3",        "Nemotron ASR 600M",         "Qwen3-ASR 0.6B",
        "Qwen3-ASR 1.7B",    "Whisper Large v3 Turbo", "Whisper via local server"};
    // The catalogue status decides, not the live one: installable, then installed, then planned.
    const Names statusUp = {"Whisper Large v3 Turbo", "Whisper Small EN", "Whisper via local server", "PocketSphinx"};
    const Names statusDown = {"Cactus Whistle (Needle 3)", "Granite Speech 4.1 2B", "Moonshine Base",
                              "Nemotron ASR 600M",         "Parakeet TDT v3",       "Parakeet TDT-CTC 110M",
                              "Parakeet Unified 0.6B",     "Qwen3-ASR 0.6B",        "Qwen3-ASR 1.7B",
                              "Voxtral Mini 4B Realtime",  "Voxtral Small 24B",     "PocketSphinx",
                              "Whisper Large v3 Turbo",    "Whisper Small EN",      "Whisper via local server"};

    const SortCase cases[] = {
        {Column::model, true, byName},
        {Column::model, false, byName}, // names always ascend
        {Column::wer, true, wer},
        {Column::wer, false, werDown},
        {Column::rtf, true, {"Whisper Large v3 Turbo"}},
        {Column::rtf, false, {"Whisper Large v3 Turbo"}},
        {Column::memory, true, {"Whisper Large v3 Turbo"}},
        {Column::memory, false, {"Whisper Large v3 Turbo"}},
        {Column::size, true, size},
        {Column::size, false, sizeDown},
        {Column::languages, true, langsUp},
        {Column::languages, false, langsDown},
        {Column::status, true, concat(statusUp, restByName(statusUp))},
        {Column::status, false, statusDown},
    };
    // A served repository makes its row installed, but the status sort keeps it with the installable rows.
    state.served = turboRepo;
    state.liveStatus["server-transcription"] = EngineStatus::installed;
    for (const SortCase& c : cases) {
        state.sort = c.sort;
        state.ascending = c.ascending;
        const Names expected = c.sort == Column::status ? c.withFigure : concat(c.withFigure, restByName(c.withFigure));
        EXPECT_EQ(names(), expected) << caseName(c.sort) << (c.ascending ? " ascending" : " descending");
    }
}

TEST_F(ModelTableTest, NamesCompareWithoutCaseAndDigitRunsByValue)
{
    const std::pair<std::string, std::string> ordered[] = {
        {"Model 9", "Model 10"}, {"alpha", "Beta"}, {"Qwen3-ASR 0.6B", "Qwen3-ASR 1.7B"}, {"Zeta 2", "zeta 10"}};
    for (const auto& [first, second] : ordered) {
        EngineSpec a, b;
        a.name = first;
        b.name = second;
        EXPECT_TRUE(state.precedes(a, b)) << first << " before " << second;
        EXPECT_FALSE(state.precedes(b, a)) << second << " after " << first;
    }
    // Names that differ only in case rank alike and keep their catalogue order.
    EngineSpec upper, lower;
    upper.id = "1";
    upper.name = "WHISPER";
    lower.id = "2";
    lower.name = "whisper";
    state.engines = {upper, lower};
    EXPECT_EQ(names(), (Names{"WHISPER", "whisper"}));
    state.engines = {lower, upper};
    EXPECT_EQ(names(), (Names{"whisper", "WHISPER"}));
}

TEST_F(ModelTableTest, FiltersKeepRowsByLiveStatus)
{
    const Names planned = {"Cactus Whistle (Needle 3)", "Granite Speech 4.1 2B", "Moonshine Base",
                           "Nemotron ASR 600M",         "Parakeet TDT v3",       "Parakeet TDT-CTC 110M",
                           "Parakeet Unified 0.6B",     "Qwen3-ASR 0.6B",        "Qwen3-ASR 1.7B",
                           "Voxtral Mini 4B Realtime",  "Voxtral Small 24B"};
    struct Case {
        Filter filter;
        bool serverUp; // the transcription server answers and serves Turbo
        Names expected;
    };
    const Case cases[] = {
        {Filter::all, false, byName},
        {Filter::ready, false, {"PocketSphinx"}},
        {Filter::installable, false, {"Whisper Large v3 Turbo", "Whisper Small EN", "Whisper via local server"}},
        {Filter::planned, false, planned},
        {Filter::ready, true, {"PocketSphinx", "Whisper Large v3 Turbo", "Whisper via local server"}},
        {Filter::installable, true, {"Whisper Small EN"}},
    };
    for (const Case& c : cases) {
        state.filter = c.filter;
        state.served = c.serverUp ? std::optional<std::string>(turboRepo) : std::nullopt;
        state.liveStatus["server-transcription"] = c.serverUp ? EngineStatus::installed : EngineStatus::installable;
        EXPECT_EQ(names(), c.expected) << caseName(c.filter) << (c.serverUp ? " with the server" : "");
    }

    // A repository row is installable while nothing is served, even when its install state is ready; the
    // rewrite list's only ready row is the rules.
    state.served.reset();
    state.installs[turbo] = {Phase::ready, 0, 0, std::nullopt};
    EXPECT_EQ(state.status(engine(turbo)), EngineStatus::installable);
    state.engines = EngineCatalog::rewriteModels();
    state.liveStatus.clear();
    state.filter = Filter::ready;
    EXPECT_EQ(names(), Names{"Rules only"});
}

TEST_F(ModelTableTest, TitleClicksAndTheSelectedEngineBehindAFilter)
{
    state.clickTitle(Column::model); // already the sort column: only the direction flips
    EXPECT_EQ(state.sort, Column::model);
    EXPECT_FALSE(state.ascending);
    EXPECT_EQ(names(), byName);
    state.clickTitle(Column::model);
    EXPECT_TRUE(state.ascending);

    state.clickTitle(Column::languages); // starts with the most languages
    EXPECT_EQ(state.sort, Column::languages);
    EXPECT_FALSE(state.ascending);
    state.clickTitle(Column::languages);
    EXPECT_TRUE(state.ascending);
    state.clickTitle(Column::wer);
    EXPECT_TRUE(state.ascending);

    state.filter = Filter::planned;
    ASSERT_NE(state.selectedEngine("apple-on-device"), nullptr);
    EXPECT_EQ(state.selectedEngine("apple-on-device")->name, "PocketSphinx");
    EXPECT_EQ(state.selectedEngine("no-such-engine"), nullptr);
    EXPECT_EQ(ModelTable::State{}.selectedEngine("apple-on-device"), nullptr); // not loaded yet
}

TEST(MetricScaleTest, CellTexts)
{
    struct Case {
        const char* column;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"wer", 2.63, "2.6%"},       {"wer", 7.1, "7.1%"},    {"rtf", 0.004, "<0.01"},    {"rtf", 0.01, "0.01"},
        {"rtf", 0.03, "0.03"},       {"rtf", 1.5, "1.50"},    {"memory", 1771, "1.7 GB"}, {"memory", 1023.6, "1024 MB"},
        {"memory", 512.5, "513 MB"}, {"size", 0, "built in"}, {"size", 17, "17 MB"},      {"size", 1024, "1.0 GB"},
        {"size", 2468, "2.4 GB"},    {"languages", 99, "99"}, {"languages", 2.5, "3"},    {"other", 1.234, "1.23"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MetricScale::text(c.column, c.value), c.text) << c.column << " " << c.value;
}

TEST(MetricScaleTest, SecondsAndSpeedInWords)
{
    EXPECT_EQ(MetricScale::seconds(0), "about 0 seconds");
    EXPECT_EQ(MetricScale::seconds(1), "about 1 second");
    EXPECT_EQ(MetricScale::seconds(90), "about 90 seconds");
    const std::pair<double, const char*> words[] = {
        {0.004, "under a hundredth of a second of work per second of audio"},
        {0.01, "a one-minute dictation is ready in about 1 second, faster than real time"},
        {0.03, "a one-minute dictation is ready in about 2 seconds, faster than real time"},
        {0.2, "a one-minute dictation is ready in about 12 seconds, faster than real time"},
        {1.0, "a one-minute dictation takes about 60 seconds, 1.00 times slower than real time"},
        {1.5, "a one-minute dictation takes about 90 seconds, 1.50 times slower than real time"},
    };
    for (const auto& [r, text] : words)
        EXPECT_EQ(MetricScale::rtfWords(r), text) << r;
}

TEST(ModelTableWordingTest, CellTooltips)
{
    struct Case {
        Column column;
        const char* text;
        std::optional<double> figure;
        std::string reading;
    };
    const Case cases[] = {
        {Column::wer, "2.6%", 2.63, "Word error rate 2.6%: 2.6 words wrong in every 100. Lower is better."},
        {Column::wer, "—", std::nullopt,
         "Word error rate not measured on this machine yet. A dash is not zero errors."},
        {Column::rtf, "0.03", 0.03,
         "Real-time factor 0.03: a one-minute dictation is ready in about 2 seconds, faster than real time. Lower is "
         "better."},
        {Column::rtf, "<0.01", 0.004,
         "Real-time factor <0.01: under a hundredth of a second of work per second of audio. Lower is better."},
        {Column::rtf, "—", std::nullopt, "Not timed on this machine yet, so there is no speed to show."},
        {Column::memory, "1.7 GB", 1771, "Memory 1.7 GB while the model runs."},
        {Column::memory, "—", std::nullopt, "Memory use not recorded for this model yet."},
        {Column::size, "built in", 0, "Comes with Orvane, so there is nothing to download."},
        {Column::size, "1.6 GB", 1614, "Download 1.6 GB of weights and processor files."},
        {Column::size, "—", std::nullopt, "Download size not recorded for this model yet."},
        {Column::languages, "99", 99, "99 languages, from the model card."},
        {Column::languages, "—", std::nullopt, "Language count not recorded for this model yet."},
        {Column::model, "", std::nullopt, std::string(ModelTable::explanation(Column::model))},
        {Column::status, "", 1, std::string(ModelTable::explanation(Column::status))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModelTable::reading(c.column, c.text, c.figure), c.reading) << caseName(c.column);

    EXPECT_EQ(ModelTable::sortHint(Column::wer),
              std::string(ModelTable::explanation(Column::wer)) + " Click to sort by wer.");
    EXPECT_EQ(ModelTable::sortHint(Column::languages),
              "How many languages the model lists. This one comes from the model card, not from a test here. Click to "
              "sort by langs.");
}

TEST_F(ModelTableTest, SourceLinesOfTheFiguresARowHas)
{
    EXPECT_EQ(ModelTable::sourceLines(engine("apple-on-device")),
              (Names{"SIZE — comes with Orvane", "LANGS — published model card"}));
    EXPECT_EQ(
        ModelTable::sourceLines(engine(turbo)),
        (Names{"WER — measured here on LibriSpeech test-clean, 200 clips", "RTF — measured on this machine",
               "MEMORY — peak RSS measured here", "SIZE — weight files, measured", "LANGS — published model card"}));
    EXPECT_TRUE(ModelTable::sourceLines(*EngineCatalog::engine("rules-only")).empty());
}

TEST_F(ModelTableTest, ColourScaleRangeOfTheListedRows)
{
    auto range = ModelTable::range(state.rows(), Column::wer);
    ASSERT_TRUE(range);
    EXPECT_DOUBLE_EQ(range->least, 2.63);
    EXPECT_DOUBLE_EQ(range->greatest, 7.1);
    EXPECT_DOUBLE_EQ(ModelTable::scalePosition(*range, Column::wer, 2.63), 0);
    EXPECT_DOUBLE_EQ(ModelTable::scalePosition(*range, Column::wer, 7.1), 1);
    // The most languages is the best figure.
    range = ModelTable::range(state.rows(), Column::languages);
    ASSERT_TRUE(range);
    EXPECT_DOUBLE_EQ(ModelTable::scalePosition(*range, Column::languages, 99), 0);
    EXPECT_DOUBLE_EQ(ModelTable::scalePosition(*range, Column::languages, 1), 1);
    // One figure, or only equal figures, give no scale.
    EXPECT_FALSE(ModelTable::range(state.rows(), Column::rtf));
    state.filter = Filter::installable; // Turbo, Small EN, the local server: one WER
    EXPECT_FALSE(ModelTable::range(state.rows(), Column::wer));
    state.filter = Filter::ready; // PocketSphinx alone
    EXPECT_FALSE(ModelTable::range(state.rows(), Column::languages));
    EXPECT_FALSE(ModelTable::range(state.rows(), Column::model));
}

TEST_F(ModelTableTest, RepositoryRowControlsByInstallState)
{
    using State = ModelTable::InstallState;
    struct Case {
        const char* name;
        std::optional<State> install;
        bool served;
        Control control;
        const char* downloadTitle;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {.name = "no state",
         .install = std::nullopt,
         .served = false,
         .control = Control::download,
         .downloadTitle = "DOWNLOAD",
         .error = std::nullopt},
        {.name = "no state, served",
         .install = std::nullopt,
         .served = true,
         .control = Control::download,
         .downloadTitle = "DOWNLOAD",
         .error = std::nullopt},
        {.name = "missing",
         .install = State{Phase::missing, 0, 0, std::nullopt},
         .served = false,
         .control = Control::download,
         .downloadTitle = "DOWNLOAD",
         .error = std::nullopt},
        {.name = "failed",
         .install = State{Phase::failed, 0, 0, "disk full"},
         .served = false,
         .control = Control::download,
         .downloadTitle = "RETRY DOWNLOAD",
         .error = "disk full"},
        {.name = "failed, no text",
         .install = State{Phase::failed, 0, 0, std::nullopt},
         .served = false,
         .control = Control::download,
         .downloadTitle = "RETRY DOWNLOAD",
         .error = std::nullopt},
        {.name = "downloading",
         .install = State{Phase::downloading, 1, 2, std::nullopt},
         .served = true,
         .control = Control::progress,
         .downloadTitle = "DOWNLOAD",
         .error = std::nullopt},
        {.name = "ready",
         .install = State{Phase::ready, 0, 0, std::nullopt},
         .served = false,
         .control = Control::activate,
         .downloadTitle = "DOWNLOAD",
         .error = std::nullopt},
        {.name = "ready, served",
         .install = State{Phase::ready, 0, 0, std::nullopt},
         .served = true,
         .control = Control::active,
         .downloadTitle = "DOWNLOAD",
         .error = std::nullopt},
    };
    const EngineSpec& row = engine(turbo);
    for (const Case& c : cases) {
        state.installs.clear();
        if (c.install)
            state.installs[turbo] = *c.install;
        state.served = c.served ? std::optional<std::string>(turboRepo) : std::nullopt;
        EXPECT_EQ(state.control(row), c.control) << c.name;
        EXPECT_EQ(state.downloadTitle(row), c.downloadTitle) << c.name;
        EXPECT_EQ(state.errorText(row), c.error) << c.name;
    }

    // One busy row disables every button; only its own titles change.
    EXPECT_TRUE(state.buttonsEnabled());
    EXPECT_EQ(state.activateTitle(row, false), "ACTIVATE");
    state.busy = turbo;
    EXPECT_FALSE(state.buttonsEnabled());
    EXPECT_EQ(state.downloadTitle(row), "ASKING…");
    EXPECT_EQ(state.activateTitle(row, false), "STARTING…");
    EXPECT_EQ(state.activateTitle(row, true), "AFTER THIS DICTATION…");
    EXPECT_EQ(state.downloadTitle(engine(smallEN)), "DOWNLOAD");
    EXPECT_EQ(state.activateTitle(engine(smallEN), true), "ACTIVATE");
}

TEST(ModelTableWordingTest, ProgressLabelAndBar)
{
    using State = ModelTable::InstallState;
    struct Case {
        State install;
        const char* label;
        double value;
    };
    const Case cases[] = {
        {{Phase::downloading, 42, 100, std::nullopt}, "DOWNLOADING 42%", 0.42},
        {{Phase::downloading, 5, 0, std::nullopt}, "DOWNLOADING…", 0},
        {{Phase::downloading, 150, 100, std::nullopt}, "DOWNLOADING 100%", 1},
        {{Phase::downloading, -5, 100, std::nullopt}, "DOWNLOADING 0%", 0},
        {{Phase::downloading, 1, 3, std::nullopt}, "DOWNLOADING 33%", 1.0 / 3},
        {{Phase::downloading, 2, 3, std::nullopt}, "DOWNLOADING 67%", 2.0 / 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelTable::progressLabel(&c.install), c.label);
        EXPECT_DOUBLE_EQ(ModelTable::progressValue(c.install), c.value) << c.label;
    }
    EXPECT_EQ(ModelTable::progressLabel(nullptr), "DOWNLOADING…");
}

} // namespace

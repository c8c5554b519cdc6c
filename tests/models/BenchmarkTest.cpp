#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TestPlatform.h"
#include "models/Benchmark.h"
#include "platform/posix/PosixPlatform.h"

using namespace orvane;
namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using Sample = BenchmarkRunner::Sample;

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(WordErrorRate, NormalizeKeepsLettersAndNumbersOnly)
{
    const struct {
        const char* text;
        Words words;
    } cases[] = {
        {"Hello, World!", {"hello", "world"}},
        {"It's 42nd-street\tNOW\n", {"it", "s", "42nd", "street", "now"}},
        {"ÉTÉ à Zürich — naïve", {"été", "à", "zürich", "naïve"}},
        {"e\u0301cole ½", {"e\u0301cole", "½"}}, // a combining accent stays with its letter; "½" is a number
        {" ... ?! ", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordErrorRate::normalize(c.text), c.words) << c.text;
}

TEST(WordErrorRate, WordErrorsIsTheWordEditDistance)
{
    const struct {
        Words reference;
        Words hypothesis;
        std::size_t errors;
    } cases[] = {
        {{}, {}, 0},
        {{}, {"a", "b"}, 2},
        {{"a", "b", "c"}, {}, 3},
        {{"a", "b", "c"}, {"a", "b", "c"}, 0},
        {{"a", "b", "c"}, {"a", "c"}, 1},                // one deletion
        {{"a", "b", "c", "d"}, {"b", "c", "d", "e"}, 2}, // a deletion and an insertion, not four substitutions
        {{"a", "b"}, {"b", "a"}, 2},
        {{"the", "cat"}, {"The", "cat"}, 1}, // words compare exactly; normalising comes first
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordErrorRate::wordErrors(c.reference, c.hypothesis), c.errors);
}

TEST(WordErrorRate, ScoreIsErrorsPerReferenceWordCappedAtOne)
{
    const struct {
        const char* reference;
        const char* hypothesis;
        std::optional<double> score;
    } cases[] = {
        {"!!! ... ???", "anything at all", std::nullopt},
        {"", "", std::nullopt},
        {"one two three", "", 1.0},
        {"one", "ten words that have nothing at all to do with it", 1.0},
        {"hello world", "hello hello world", 0.5},
        {"Hello, World.", "hello world", 0.0},
        {"It's fine", "it s FINE!", 0.0}, // the apostrophe splits both texts alike
        {"the cat sat down", "the bat sat", 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(WordErrorRate::score(c.reference, c.hypothesis), c.score) << c.hypothesis;
    }
}

TEST(BenchmarkRunner, ScoreAveragesSampleRatesAndTimesAllAudio)
{
    // Rates 0, 1 and 0 average 1/3 (pooled errors would give 1 in 7); the sample without words is skipped
    // but its 3 s count; the negative and not-a-number durations add nothing.
    const std::vector<Sample> samples = {
        {"a b c d", "a b c d", 2}, {"???", "x", 3}, {"a", "b", -1}, {"q r", "q r", notANumber}};
    EXPECT_EQ(BenchmarkRunner::score("m", samples, 1.0), (BenchmarkResult{"m", 1.0 / 3, 0.2, 3}));

    EXPECT_EQ(BenchmarkRunner::score("m", {{"a", "a", -2}}, 1.0), (BenchmarkResult{"m", 0, 0, 1})); // no audio
    EXPECT_EQ(BenchmarkRunner::score("m", {{"a", "a", 2}}, 0), (BenchmarkResult{"m", 0, 0, 1}));    // not timed
    EXPECT_FALSE(BenchmarkRunner::score("m", {{"", "a", 1}, {"--", "b", 1}}, 1.0));
    EXPECT_FALSE(BenchmarkRunner::score("m", {}, 1.0));

    const BenchmarkRunner runner({"one two", "three", "four five"});
    EXPECT_EQ(runner.score("m", {"one two", "tree", "four five", "extra"}, {1, 1}, 4),
              (BenchmarkResult{"m", 0.5, 2, 2})); // as many samples as the shortest list
}

TEST(BenchmarkRunner, RankPutsLowerRatesThenFasterEnginesFirst)
{
    auto entry = [](std::string name, double wer, double processing) {
        // Two samples of 1 s; wer 0, 0.5 or 1 by how many of them are wrong.
        std::vector<Sample> samples = {{"a", wer >= 0.5 ? "x" : "a", 1}, {"b", wer >= 1 ? "x" : "b", 1}};
        return BenchmarkRunner::RankingEntry{std::move(name), std::move(samples), processing};
    };
    const std::vector<BenchmarkRunner::RankingEntry> entries = {
        entry("slow", 0.5, 0.4),
        entry("untimed", 0.5, 0), // a factor of 0 cannot be computed: after every timed
                                  // engine
        entry("quick", 0.5, 0.2),
        entry("accurate", 0, 1.8),
        {"no references", {{"", "a", 1}}, 0.1},
        entry("also quick", 0.5, 0.2),
        entry("worst", 1, 0.1),
    };
    std::vector<std::string> order;
    for (const auto& result : BenchmarkRunner::rank(entries))
        order.push_back(result.modelName);
    EXPECT_EQ(order, (std::vector<std::string>{"accurate", "also quick", "quick", "slow", "untimed", "worst"}));
}

// The five LibriVox recordings of Debian's pocketsphinx-testdata, scored against their reference
// transcription, agree with NIST's sclite (Debian's sctk) when it is installed.
//
// tests/data/models/librivox-pocketsphinx.trn holds the hypotheses, made once with Debian 12's
// pocketsphinx 0.8+5prealpha and its default US English model:
//   cd /usr/share/pocketsphinx/test/data/librivox
//   for f in $(cat fileids); do echo "$(pocketsphinx_continuous -infile $f.wav -logfn /dev/null) ($f)"; done
TEST(WordErrorRate, AgreesWithSclite)
{
    const fs::path transcription = "/usr/share/pocketsphinx/test/data/librivox/transcription";
    if (!fs::exists(transcription))
        GTEST_SKIP() << "pocketsphinx-testdata is not installed";

    // "text (id)" lines; the reference wraps its text in <s> ... </s>.
    auto readTrn = [](const fs::path& file) {
        std::map<std::string, std::string> texts;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            const auto open = line.rfind(" (");
            if (open == std::string::npos || line.back() != ')')
                continue;
            std::string text = line.substr(0, open);
            std::string id = line.substr(open + 2, line.size() - open - 3);
            id = id.substr(0, id.find(' '));
            if (text.rfind("<s> ", 0) == 0)
                text.erase(0, 4);
            if (text.size() >= 5 && text.compare(text.size() - 5, 5, " </s>") == 0)
                text.erase(text.size() - 5);
            texts[id] = text;
        }
        return texts;
    };
    const auto references = readTrn(transcription);
    const auto hypotheses = readTrn(fs::path(ORVANE_MODELS_TEST_DATA) / "librivox-pocketsphinx.trn");
    ASSERT_EQ(references.size(), 5u);
    ASSERT_EQ(hypotheses.size(), 5u);

    // Our count per recording, in id order, and the normalised words for the independent scorer.
    std::vector<std::size_t> ours;
    std::ostringstream refTrn, hypTrn;
    auto joined = [](const Words& words) {
        std::string text;
        for (const auto& w : words)
            text += w + " ";
        return text;
    };
    for (const auto& [id, reference] : references) {
        ASSERT_TRUE(hypotheses.count(id)) << id;
        const Words ref = WordErrorRate::normalize(reference);
        const Words hyp = WordErrorRate::normalize(hypotheses.at(id));
        ours.push_back(WordErrorRate::wordErrors(ref, hyp));
        refTrn << joined(ref) << "(" << id << ")\n";
        hypTrn << joined(hyp) << "(" << id << ")\n";
    }
    // Pinned, so a fault shows even where sclite is missing: 27 errors in 71 reference words.
    EXPECT_EQ(ours, (std::vector<std::size_t>{8, 2, 6, 4, 7}));

    platform::ProcessSpec spec;
    if (fs::exists("/usr/lib/sctk/bin/sclite"))
        spec.executable = "/usr/lib/sctk/bin/sclite";
    else if (fs::exists("/usr/bin/sclite"))
        spec.executable = "/usr/bin/sclite";
    else
        GTEST_SKIP() << "sctk is not installed";
    test::TempFolder folder;
    std::ofstream(folder.path() / "ref.trn") << refTrn.str();
    std::ofstream(folder.path() / "hyp.trn") << hypTrn.str();
    spec.arguments = {"-r",
                      (folder.path() / "ref.trn").string(),
                      "trn",
                      "-h",
                      (folder.path() / "hyp.trn").string(),
                      "trn",
                      "-i",
                      "rm",
                      "-o",
                      "pra",
                      "stdout"};
    const auto run = platform::makePosixProcessLauncher()->run(spec);
    ASSERT_TRUE(run) << run.error();
    ASSERT_EQ(run.value().exitStatus, 0) << run.value().output;

    // One "Scores: (#C #S #D #I) c s d i" line per recording, in the order of the files.
    std::vector<std::size_t> theirs;
    const std::string& output = run.value().output;
    std::istringstream lines(output);
    const std::string prefix = "Scores: (#C #S #D #I) ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::istringstream counts(line.substr(prefix.size()));
        std::size_t correct = 0, substituted = 0, deleted = 0, inserted = 0;
        counts >> correct >> substituted >> deleted >> inserted;
        theirs.push_back(substituted + deleted + inserted);
    }
    EXPECT_EQ(theirs, ours) << output;
}

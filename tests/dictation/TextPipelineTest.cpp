#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "TestPlatform.h"
#include "dictation/TextPipeline.h"
#include "foundations/Log.h"
#include "platform/Text.h"

using namespace orvane;

namespace {

TextPipeline::Options only(bool fillers, bool spoken, bool capitals, bool period)
{
    TextPipeline::Options o;
    o.stripFillers = fillers;
    o.spokenPunctuation = spoken;
    o.autoCapitalize = capitals;
    o.trailingPeriod = period;
    return o;
}

struct Case {
    const char* input;
    const char* expected;
};

} // namespace

// First in this file, so that its dictations are the process's first clean-ups: start-up's warm-up runs
// on another thread while they run, and neither changes what the other gets.
TEST(TextPipeline, WarmUpBesideTheFirstDictationsChangesNoText)
{
    test::TestPlatform platform;
    std::ofstream(DictionaryStore::fileURL()) << R"({"rules": [{"heard": "jason", "replace": "JSON", "isRegex": false},
        {"heard": "colou?r", "replace": "colour", "isRegex": true}, {"heard": "([", "replace": "x", "isRegex": true}]})";
    const auto options = TextPipeline::optionsFromPreferences();
    ASSERT_EQ(options.rules.size(), 3u);
    const Case cases[] = {
        {"um so the jason parser has no color", "So the JSON parser has no colour"},
        {"caf\xC3\xA9 costs 3.5 dollars. see dr. smith. thanks", "Caf\xC3\xA9 costs 3.5 dollars. See dr. smith."},
        {"i think i'm ok", "I think i'm ok"},
    };
    std::thread warmUp(TextPipeline::warmUp);
    for (const auto& c : cases)
        EXPECT_EQ(TextPipeline::process(c.input, options), c.expected) << c.input;
    warmUp.join();
    for (const auto& c : cases)
        EXPECT_EQ(TextPipeline::process(c.input, options), c.expected) << c.input;
    TextPipeline::warmUp();
    Log::tail(0);
}

TEST(TranscriptResolver, PartialWinsOnlyWhenTheFinalIsUnderTwoThirds)
{
    struct R {
        const char *final, *partial, *expected;
    };
    const R cases[] = {
        {"abcde", "abcdefghi", "abcdefghi"}, // 5 < 6
        {"abcdef", "abcdefghi", "abcdef"},   // exactly two thirds: the final
        {"   ", "  partial text ", "partial text"},
        {" final ", "", "final"},
        {"", "", ""},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "abcdefghi",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},   // 6 characters, 12 bytes
        {"\xE6\x9D\xB1\xE4\xBA\xAC", "abcdefghi", "abcdefghi"}, // 2 CJK characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranscriptResolver::resolve(c.final, c.partial), c.expected) << c.final << " / " << c.partial;
}

TEST(TextPipeline, SingleStages)
{
    struct Stage {
        std::string (*fn)(std::string_view);
        const char* input;
        const char* expected;
    };
    using namespace TextPipeline;
    const Stage cases[] = {
        {stripFiller, "Um, so I think", "so I think"},
        {stripFiller, "I like umbrellas", "I like umbrellas"},
        {stripFiller, "well hmm", "well hmm"},
        {stripFiller, "so uh,  erm the AH thing", "so the thing"},
        {applySpokenPunctuation, "hello comma world full stop", "hello , world ."},
        {applySpokenPunctuation, "SEMICOLON Semicolon periodic", "; ; periodic"},
        {applySpokenPunctuation, "one new paragraph two dash three", "one \n\n two  \u2014 three"},
        {applySpokenPunctuation, "new  line", "new  line"}, // two spaces: not the phrase
        {tidy, "hello , world .", "hello, world."},
        {tidy, "a  \t b \n\n\n\n c ", "a b\n\nc"},
        {tidy, "a,b", "a, b"},
        {stripTrailingHallucination, "Thank you.", "Thank you."},
        {stripTrailingHallucination, "That is all for today. Thank you.", "That is all for today."},
        {stripTrailingHallucination, "See you", "See you"},
        {stripTrailingHallucination, "I said goodbye", "I said goodbye"},
        {stripTrailingHallucination, "\"Done!\" thanks for watching!", "\"Done!\" thanks for watching!"},
        {stripTrailingHallucination, "'Done. thanks'", "Done."},
        {stripTrailingHallucination, "This sentence is certainly longer than forty characters thank you",
         "This sentence is certainly longer than forty characters"},
        {stripTrailingHallucination, "This sentence is certainly longer than forty characters thanks",
         "This sentence is certainly longer than forty characters thanks"},
        {stripTrailingHallucination, "Great. Subtitles by the Amara.org community", "Great."},
        {collapseRepeats, "Hi there. Hi there. Hi there.", "Hi there."},
        {collapseRepeats, "Hi there. hi there.", "Hi there. hi there."},
        {collapseRepeats, "yes yes yes yes yes yes", "yes yes"},
        {collapseRepeats, "Go on and on. Stop. Stop. stop. Done", "Go on and on. Stop. Done"},
        {collapseRepeats, "a b c a b c a b C", "a b c"},
        {capitalizeSentences, "hello. world", "Hello. World"},
        {capitalizeSentences, "see dr. smith", "See dr. smith"},
        {capitalizeSentences, "e.g. this", "E.g. this"},
        {capitalizeSentences, "done. \"quoted\"", "Done. \"quoted\""},
        {capitalizeSentences, "one\ntwo? three! \xC3\xA9t\xC3\xA9", "One\nTwo? Three! \xC3\x89t\xC3\xA9"},
        {capitalizeSentences,
         "stra\xC3\x9F"
         "e. \xC3\x9F",
         "Stra\xC3\x9F"
         "e. SS"},
        {spaceAfterMarks, "a,b", "a, b"},
        {spaceAfterMarks, "1,000 and 10:30", "1,000 and 10:30"},
        {spaceAfterMarks, "the end.)", "the end.)"},
        {spaceAfterMarks, "example.com", "example.com"},
        {spaceAfterMarks, "3.5 apples", "3.5 apples"},
        {spaceAfterMarks, "Stop.Go!Now?Yes;no", "Stop. Go! Now? Yes; no"},
        {spaceAfterMarks, "Mr.Smith", "Mr.Smith"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(c.input), c.expected) << c.input;
}

TEST(TextPipeline, EndsSentence)
{
    struct E {
        const char* text;
        std::size_t index;
        bool expected;
    };
    const E cases[] = {
        {"a!", 1, true},    {"3.5", 1, false},      {"wait...", 4, false}, {"x.y", 1, false},
        {".", 0, true},     {"A.B", 1, true},       {" J. Doe", 2, false}, {"(J. Doe", 2, false},
        {"9. Go", 1, true}, {"etc. And", 3, false}, {"Prof. X", 4, false}, {"cat. Dog", 3, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextPipeline::endsSentence(platform::Text::characters(c.text), c.index), c.expected)
            << c.text << " @" << c.index;
}

TEST(TextPipeline, WholeDictations)
{
    struct Full {
        const char* input;
        TextPipeline::Options options;
        const char* expected;
    };
    const Full cases[] = {
        {"   \n\t ", only(true, true, true, true), ""},
        {"Um, so I think", only(true, false, true, false), "So I think"},
        {"hello comma world full stop", only(true, true, true, false), "Hello, world."},
        {"i think i'm ok", only(true, false, true, true), "I think i'm ok."},
        {"Hello,", only(true, false, true, true), "Hello,."},
        {"is it?", only(true, false, true, true), "Is it?"},
        {"and then\xE2\x80\xA6", only(true, false, true, true), "And then\xE2\x80\xA6"},
        {". , - \xE2\x80\x94 ...", only(true, false, true, true), ""},
        {"um, thank you", only(true, false, true, true), "Thank you."},
        {"that is all for today. thank you.", only(true, false, true, false), "That is all for today."},
        {"hi there. hi there. hi there. hi there.", only(true, false, true, false), "Hi there."},
        {"new paragraph", only(true, true, true, false), ""},
        {"first point new line second point", only(true, true, true, true), "First point\nSecond point."},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80 is nice. \xE6\x9D\xB1\xE4\xBA\xAC too", only(true, false, true, false),
         "Caf\xC3\xA9 \xF0\x9F\x98\x80 is nice. \xE6\x9D\xB1\xE4\xBA\xAC too"},
        {"no capitals here. none", only(false, false, false, false), "no capitals here. none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextPipeline::process(c.input, c.options), c.expected) << c.input;
}

TEST(TextPipeline, DictionaryRulesRunAfterSpokenPunctuationAndBeforeTidying)
{
    test::TestPlatform platform;
    auto options = only(true, true, true, false);
    options.rules = {{"jason", "JSON", false},    {"comma", "NEVER", false}, // spoken punctuation already took the word
                     {"colou?r", "colour", true}, {"a", "b", false},          {"b", "c", false},
                     {"([", "broken", true},      {"", "empty heard", false}, {"cost", "$1 \\ cost", false}};
    EXPECT_EQ(TextPipeline::process("jason comma Color and a cost", options), "JSON, colour and c $1 \\ cost");
    Log::tail(0);
}

#include "platform/Text.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

// Literals are UTF-8; \x escapes are the invalid bytes.
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // man ZWJ woman ZWJ girl
const std::string kFlagFr = "🇫🇷";
const std::string kFlagDe = "🇩🇪";
const std::string kFffd = "\uFFFD";

TEST(TextTest, LengthCountsUserPerceivedCharacters)
{
    struct Case {
        std::string text;
        std::size_t length;
    };
    const Case cases[] = {
        {"", 0},
        {"hello", 5},
        {"\r\n", 1},
        {"e\u0301cole", 5}, // e + combining acute
        {"école", 5},
        {kFamily, 1},
        {kFlagFr + kFlagDe, 2},
        {"👍🏽", 1}, // skin-tone modifier
        {"東京都", 3},
        {"a\xFF\xFEz", 4},     // each stray byte is one U+FFFD
        {"ab\xC3", 3},         // a 2-byte character cut short is one U+FFFD
        {"ab\xF0\x9F\x98", 3}, // so is a cut 4-byte one
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::length(c.text), c.length) << c.text;
}

TEST(TextTest, PrefixKeepsWholeCharacters)
{
    struct Case {
        std::string text;
        std::size_t n;
        std::string prefix;
    };
    const Case cases[] = {
        {"abc", 0, ""},
        {"abc", 10, "abc"},
        {"e\u0301cole", 1, "e\u0301"},
        {kFamily + "x", 1, kFamily},
        {kFlagFr + kFlagDe, 1, kFlagFr},
        {"東京都", 2, "東京"},
        {"\xFFxy", 2, kFffd + "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::prefix(c.text, c.n), c.prefix) << c.text << " / " << c.n;
}

TEST(TextTest, CharactersSplitIntoUserPerceivedCharacters)
{
    using Chars = std::vector<std::string>;
    struct Case {
        std::string text;
        Chars characters;
    };
    const Case cases[] = {
        {"", {}},
        {"e\u0301a", {"e\u0301", "a"}},
        {kFamily + kFlagFr + kFlagDe + "東", {kFamily, kFlagFr, kFlagDe, "東"}},
        {"\r\nx", {"\r\n", "x"}},
        {"a\xFF\xC3", {"a", kFffd, kFffd}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::characters(c.text), c.characters) << c.text;
}

TEST(TextTest, CharacterPropertiesComeFromUnicode)
{
    struct Case {
        std::string c;
        bool letter, number, whitespace, lowercase;
    };
    const Case cases[] = {
        {"a", true, false, false, true},       // lower-case letter
        {"A", true, false, false, false},      // upper-case letter
        {"e\u0301", true, false, false, true}, // e + combining acute
        {"É", true, false, false, false},      // accented capital
        {"ß", true, false, false, true},       // lower case without a one-letter capital
        {"東", true, false, false, false},     // a letter without case
        {"7", false, true, false, false},      // ASCII digit
        {"٣", false, true, false, false},      // Arabic-Indic three
        {"½", false, true, false, false},      // a numeric fraction
        {" ", false, false, true, false},      // space
        {"\u00A0", false, false, true, false}, // no-break space
        {"\r\n", false, false, true, false},   // one character of two code points
        {"😀", false, false, false, false},     // emoji
        {".", false, false, false, false},     // punctuation
        {"", false, false, false, false},      // nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::isLetter(c.c), c.letter) << c.c;
        EXPECT_EQ(Text::isNumber(c.c), c.number) << c.c;
        EXPECT_EQ(Text::isWhitespace(c.c), c.whitespace) << c.c;
        EXPECT_EQ(Text::isLowercase(c.c), c.lowercase) << c.c;
    }
}

TEST(TextTest, TrimRemovesUnicodeWhiteSpaceAndTrimSpacesAndTabsOnlyThose)
{
    struct Case {
        std::string text;
        std::string trimmed;
        std::string spacesAndTabsTrimmed;
    };
    const Case cases[] = {
        {"", "", ""},
        {" \t ", "", ""},
        {"  hi \t", "hi", "hi"},
        {" \tone  two\n ", "one  two", "one  two\n"},
        // NBSP, ideographic space, line separator, CR LF, NEL, em space
        {"\u00A0\u3000hi\u2028\r\n", "hi", "\u00A0\u3000hi\u2028\r\n"},
        {"\u2003 a b \u0085", "a b", "\u2003 a b \u0085"},
        // a zero-width space is not white space
        {"\u200Bhi ", "\u200Bhi", "\u200Bhi"},
        {" \xFF ", kFffd, kFffd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::trim(c.text), c.trimmed) << c.text;
        EXPECT_EQ(Text::trimSpacesAndTabs(c.text), c.spacesAndTabsTrimmed) << c.text;
    }
}

TEST(TextTest, CaseMappingIsFullAndRootLocale)
{
    struct Case {
        std::string text;
        std::string upper;
        std::string lower;
    };
    const Case cases[] = {
        {"straße", "STRASSE", "straße"},
        {"\uFB01le", "FILE", "\uFB01le"}, // the fi ligature
        {"Café", "CAFÉ", "café"},
        {"ΟΔΟΣ", "ΟΔΟΣ", "οδος"}, // final sigma
        {"i", "I", "i"},          // root locale: no Turkish dotted capital I
        {"İ", "İ", "i\u0307"},    // i + combining dot above
        {"東京 😀", "東京 😀", "東京 😀"},
        {"a\xFF", "A" + kFffd, "a" + kFffd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::upper(c.text), c.upper) << c.text;
        EXPECT_EQ(Text::lower(c.text), c.lower) << c.text;
    }
}

TEST(TextTest, RepairReplacesEachInvalidSequenceOnce)
{
    struct Case {
        std::string bytes;
        std::string repaired;
    };
    const Case cases[] = {
        {"héllo 😀 東京", "héllo 😀 東京"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {kFffd, kFffd},
        {"log tail \xC3", "log tail " + kFffd}, // a cut 2-byte character
        {"\xE6\x9D", kFffd},                    // a cut 3-byte character
        {"\xF0\x9F\x98!", kFffd + "!"},         // a cut 4-byte character
        {"\xC3(", kFffd + "("},
        {"\x80x", kFffd + "x"},
        {"\xFF\xFE", kFffd + kFffd},
        {"\xC0\xAF", kFffd + kFffd},             // overlong '/'
        {"\xED\xA0\x80", kFffd + kFffd + kFffd}, // an encoded surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::repairUtf8(c.bytes), c.repaired) << c.bytes;
}

TEST(TextTest, LocalizedOrderIgnoresCaseAndComparesDigitRunsByValue)
{
    // The test's environment names no language (the C locale): the root collation orders, not byte order.
    const std::pair<std::string_view, std::string_view> ordered[] = {
        {"Model 9", "Model 10"},      {"alpha", "Beta"}, {"Zeta 2", "zeta 10"},
        {"Qwen3 0.6B", "Qwen3 1.7B"}, {"élan", "Elba"},  {"Parakeet TDT v3", "Parakeet TDT-CTC"},
    };
    for (const auto& [first, second] : ordered) {
        EXPECT_LT(Text::compareLocalized(first, second), 0) << first << " before " << second;
        EXPECT_GT(Text::compareLocalized(second, first), 0) << second << " after " << first;
    }
    EXPECT_EQ(Text::compareLocalized("WHISPER", "whisper"), 0);
    EXPECT_NE(Text::compareLocalized("resume", "résumé"), 0); // accents count
    EXPECT_EQ(Text::compareLocalized("", ""), 0);
}

TEST(TextTest, ContainsLocalizedIgnoresCaseOnly)
{
    struct Case {
        const char* text;
        const char* part;
        bool found;
    };
    const Case cases[] = {
        {"English (United States)", "glish", true},
        {"English (United States)", "UNITED", true},
        {"en-US", "en-", true},
        {"en_US", "en-", false},
        {"résumé", "RÉSUMÉ", true},
        {"résumé", "resume", false},
        {"German", "", true},
        {"", "a", false},
        {"German", "Germany", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::containsLocalized(c.text, c.part), c.found) << c.text << " / " << c.part;
}

TEST(TextTest, EnglishLocaleNamesFromEitherForm)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"en-US", "English (United States)"},
        {"en_US", "English (United States)"},
        {"de", "German"},
        {"fr-CA", "French (Canada)"},
        {"zh-Hans-CN", "Chinese (Simplified, China)"},
        {"qq-QQ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(Text::englishLocaleName(id), name) << id;
}

TEST(RegexTest, CompileErrorNamesTheProblemAndWhere)
{
    struct Case {
        std::string pattern;
        std::string error;
    };
    const Case cases[] = {
        {"[ab", "U_REGEX_MISSING_CLOSE_BRACKET at offset 3"},
        {"(ab", "U_REGEX_MISMATCHED_PAREN at offset 3"},
        {"a{3,2}", "U_REGEX_MAX_LT_MIN at offset 6"},
        {"é[", "U_REGEX_MISSING_CLOSE_BRACKET at offset 2"}, // characters, not bytes
        {"ab\ncd(", "U_REGEX_MISMATCHED_PAREN at line 2, offset 3"},
    };
    for (const Case& c : cases) {
        auto compiled = Regex::compile(c.pattern);
        ASSERT_FALSE(compiled.ok()) << c.pattern;
        EXPECT_EQ(compiled.error(), c.error);
    }

    Regex::Options unlimited;
    unlimited.timeLimitSteps = 0; // ICU would read 0 as "no limit"
    auto compiled = Regex::compile("a", unlimited);
    ASSERT_FALSE(compiled.ok());
    EXPECT_NE(compiled.error().find("time limit"), std::string::npos) << compiled.error();
}

TEST(RegexTest, MatchesReportGroupsAndByteOffsetsOfTheSubject)
{
    const std::string subject = "😀 café, 東京!";
    auto regex = Regex::compile("(caf)(é)|(東京)");
    ASSERT_TRUE(regex.ok()) << regex.error();
    auto found = regex.value().matches(subject);
    ASSERT_TRUE(found.ok());
    const auto& matches = found.value();
    ASSERT_EQ(matches.size(), 2u);

    EXPECT_EQ(matches[0].begin, subject.find("café"));
    EXPECT_EQ(matches[0].end, subject.find("café") + std::string("café").size());
    using Groups = std::vector<std::optional<std::string>>;
    EXPECT_EQ(matches[0].groups, (Groups{"café", "caf", "é", std::nullopt}));

    EXPECT_EQ(matches[1].begin, subject.find("東京"));
    EXPECT_EQ(matches[1].end, subject.find("!"));
    EXPECT_EQ(matches[1].groups, (Groups{"東京", std::nullopt, std::nullopt, "東京"}));

    auto none = regex.value().matches("cafe");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().empty());
}

TEST(RegexTest, OffsetsCountInvalidBytesOfTheSubject)
{
    // Stray bytes read as U+FFFD, but offsets still point into the bytes given.
    auto regex = Regex::compile("\\x{FFFD}+z");
    ASSERT_TRUE(regex.ok()) << regex.error();
    auto found = regex.value().matches("a\xFF\xFEz");
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found.value().size(), 1u);
    EXPECT_EQ(found.value()[0].begin, 1u);
    EXPECT_EQ(found.value()[0].end, 4u);
    EXPECT_EQ(found.value()[0].groups[0], kFffd + kFffd + "z");
}

TEST(RegexTest, OptionsChangeWhatMatches)
{
    Regex::Options plain;
    Regex::Options caseless;
    caseless.caseInsensitive = true;
    Regex::Options multiline;
    multiline.multiline = true;
    Regex::Options dotAll;
    dotAll.dotMatchesAll = true;
    struct Case {
        std::string pattern;
        Regex::Options options;
        std::string subject;
        bool contains;
    };
    const Case cases[] = {
        {"café", plain, "CAFÉ", false},        {"café", caseless, "CAFÉ", true},
        {"straße", caseless, "STRASSE", true}, // full case folding
        {"^b", plain, "a\nb", false},          {"^b", multiline, "a\nb", true},
        {"a.b", plain, "a\nb", false},         {"a.b", dotAll, "a\nb", true},
    };
    for (const Case& c : cases) {
        auto regex = Regex::compile(c.pattern, c.options);
        ASSERT_TRUE(regex.ok()) << regex.error();
        EXPECT_EQ(regex.value().contains(c.subject), c.contains) << c.pattern << " in " << c.subject;
    }
}

TEST(RegexTest, CaseInsensitiveWordBoundariesFollowIcu)
{
    Regex::Options caseless;
    caseless.caseInsensitive = true;
    auto fillers = Regex::compile("\\b(um|uh)\\b", caseless);
    ASSERT_TRUE(fillers.ok()) << fillers.error();
    // Accented and CJK letters are word characters, so "éum" and "東京uh" hold no boundary; an emoji is not.
    auto replaced = fillers.value().replaceAll("Um, café uh 東京uh 😀uh UH-huh éum umé", "<$1>");
    ASSERT_TRUE(replaced.ok());
    EXPECT_EQ(replaced.value(), "<Um>, café <uh> 東京uh 😀<uh> <UH>-huh éum umé");
}

TEST(RegexTest, ReplaceAllUsesIcuTemplateSyntax)
{
    auto regex = Regex::compile("(\\w+)@(?<host>\\w+)");
    ASSERT_TRUE(regex.ok()) << regex.error();
    struct Case {
        std::string subject;
        std::string replacementTemplate;
        std::string result;
    };
    const Case cases[] = {
        {"to anna@höst, bö@x", "$2 at $1", "to höst at anna, x at bö"},
        {"anna@höst", "${host}/$0", "höst/anna@höst"},
        {"anna@höst", "\\$1 costs \\\\", "$1 costs \\"},
        {"nobody here", "$9", "nobody here"},
    };
    for (const Case& c : cases) {
        auto result = regex.value().replaceAll(c.subject, c.replacementTemplate);
        ASSERT_TRUE(result.ok()) << c.replacementTemplate;
        EXPECT_EQ(result.value(), c.result);
    }

    for (const char* bad : {"$9", "${nope}"}) {
        auto result = regex.value().replaceAll("anna@höst", bad);
        ASSERT_FALSE(result.ok()) << bad;
        EXPECT_EQ(result.error(), Regex::Failure::error);
    }
}

TEST(RegexTest, EscapedLiteralsMatchAndInsertVerbatim)
{
    const std::string literals[] = {
        "a.b*c", "(x|y)+?",   "[^]{2}",      "C:\\temp\\E.txt", "\\Q\\E",       "$1.00 + ${x}",
        "\\",    "tab\there", "line\nbreak", "a b#c",           "naïve 😀 東京",
    };
    for (const std::string& literal : literals) {
        auto regex = Regex::compile(Regex::escapePattern(literal));
        ASSERT_TRUE(regex.ok()) << literal << ": " << regex.error();
        auto found = regex.value().matches("<" + literal + ">" + literal);
        ASSERT_TRUE(found.ok());
        ASSERT_EQ(found.value().size(), 2u) << literal;
        EXPECT_EQ(found.value()[0].begin, 1u);
        EXPECT_EQ(found.value()[0].end, 1 + literal.size());

        // White space and '#' stay literal where the pattern ignores them.
        auto extended = Regex::compile("(?x)" + Regex::escapePattern(literal));
        ASSERT_TRUE(extended.ok()) << literal << ": " << extended.error();
        EXPECT_TRUE(extended.value().contains(literal)) << literal;

        auto placeholder = Regex::compile("X");
        ASSERT_TRUE(placeholder.ok());
        auto inserted = placeholder.value().replaceAll("<X>", Regex::escapeTemplate(literal));
        ASSERT_TRUE(inserted.ok()) << literal;
        EXPECT_EQ(inserted.value(), "<" + literal + ">");
    }

    // Metacharacters lose their meaning: each literal matches only itself.
    struct NearMiss {
        std::string literal;
        std::string subject;
    };
    const NearMiss nearMisses[] = {{"a.b", "axb"}, {"a+", "aa"}, {"\\d", "5"}, {"[ab]", "a"}, {"^x$", "x"}};
    for (const NearMiss& n : nearMisses) {
        auto regex = Regex::compile(Regex::escapePattern(n.literal));
        ASSERT_TRUE(regex.ok()) << n.literal;
        EXPECT_FALSE(regex.value().contains(n.subject)) << n.literal;
    }
}

TEST(RegexTest, TimeLimitStopsCatastrophicBacktracking)
{
    Regex::Options tight;
    tight.timeLimitSteps = 5;
    auto regex = Regex::compile("(a+)+$", tight);
    ASSERT_TRUE(regex.ok()) << regex.error();
    const std::string subject = std::string(40, 'a') + "b";

    auto found = regex.value().matches(subject);
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error(), Regex::Failure::timedOut);

    auto replaced = regex.value().replaceAll(subject, "x");
    ASSERT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.error(), Regex::Failure::timedOut);

    EXPECT_FALSE(regex.value().contains(subject));

    // The same limit leaves an ordinary match alone.
    auto easy = regex.value().replaceAll("baaa", "x");
    ASSERT_TRUE(easy.ok());
    EXPECT_EQ(easy.value(), "bx");
}

TEST(RegexTest, OneRegexServesSeveralThreadsAtOnce)
{
    auto regex = Regex::compile("(\\p{L}+)(\\d)");
    ASSERT_TRUE(regex.ok()) << regex.error();
    const Regex shared = regex.value();

    std::vector<std::string> subjects;
    for (int t = 0; t < 4; ++t)
        subjects.push_back(std::string(static_cast<std::size_t>(t + 1), 'x') + "é" + std::to_string(t) + " 東" +
                           std::to_string(t));
    std::vector<int> wrong(subjects.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < subjects.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                auto found = shared.matches(subjects[t]);
                const bool right = found.ok() && found.value().size() == 2 &&
                                   found.value()[0].groups[2] == std::to_string(t) &&
                                   found.value()[1].begin == subjects[t].find("東");
                if (!right)
                    ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < subjects.size(); ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

} // namespace
} // namespace orvane::platform

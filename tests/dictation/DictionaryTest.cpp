#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "LinkedFiles.h"
#include "LogSince.h"
#include "TestFiles.h"
#include "TestPlatform.h"
#include <nlohmann/json.hpp>

#include "dictation/Dictionary.h"
#include "foundations/Log.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

class DictionaryTest : public ::testing::Test {
protected:
    ~DictionaryTest() override
    {
        Log::queue().sync([] {});
    }
    void writeRules(const std::string& json) { std::ofstream(DictionaryStore::fileURL()) << json; }
    static std::string apply(const std::vector<DictionaryRule>& rules, const std::string& text)
    {
        return Dictionary(rules).apply(text);
    }
    test::TestPlatform platform;
};

} // namespace

TEST_F(DictionaryTest, LiteralRulesMatchWholeWordsCaseInsensitivelyAndReplaceLiterally)
{
    struct Case {
        DictionaryRule rule;
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {{"jason", "JSON", false}, "jason and Jason but jasons", "JSON and JSON but jasons"},
        {{"node.js", "Node.js", false}, "node.js and nodexjs", "Node.js and nodexjs"},
        {{"[draft]", "(final)", false}, "see [draft] now", "see (final) now"},
        {{"money", "$1 \\o/", false}, "money talks", "$1 \\o/ talks"},
        {{"\xC3\xA9t\xC3\xA9", "summer", false},
         "\xC3\x89T\xC3\x89 or \xC3\xA9t\xC3\xA9s",
         "summer or \xC3\xA9t\xC3\xA9s"},
        {{"colou?r", "colour", true}, "Color and color", "colour and colour"},
        {{"(\\d+) ?percent", "$1%", true}, "50 percent", "50%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(apply({c.rule}, c.input), c.expected) << c.rule.heard;
}

TEST_F(DictionaryTest, RulesChainAndBrokenOnesAreSkipped)
{
    EXPECT_EQ(apply({{"a", "b", false}, {"b", "c", false}}, "a"), "c");
    EXPECT_EQ(apply({{"(unclosed", "x", true}, {"", "y", false}, {"ok", "fine", false}}, "ok"), "fine");
    EXPECT_EQ(Dictionary({{"(unclosed", "x", true}, {"ok", "fine", false}}).compiled.size(), 1u);
    EXPECT_NE(Log::tail(10000).find("dictionary rule 1 skipped: U_REGEX_MISMATCHED_PAREN"), std::string::npos);
}

TEST_F(DictionaryTest, ACatastrophicRuleTimesOutWithoutStoppingTheOthers)
{
    const std::string text = std::string(40, 'a') + "b";
    EXPECT_EQ(apply({{"(a+)+$", "x", true}, {"b", "B", true}, {"a{40}", "forty", true}}, text), "fortyB");
    EXPECT_NE(Log::tail(10000).find("dictionary rule 1 skipped: timed out"), std::string::npos);
}

TEST_F(DictionaryTest, FileFixtureWithABrokenRuleAmongGoodOnes)
{
    writeRules(R"({"rules": [
        {"heard": "jason", "replace": "JSON", "isRegex": false},
        {"heard": "colou?r(", "replace": "colour", "isRegex": true},
        {"heard": "teh", "replace": "the", "isRegex": false, "note": "ignored member"}
    ], "version": 2})");
    const auto rules = DictionaryStore::rules();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(apply(rules, "teh jason colour("), "the JSON colour(");
    Dictionary d({});
    EXPECT_FALSE(d.load(DictionaryStore::fileURL()));
    EXPECT_EQ(d.compiled.size(), 2u);
}

TEST_F(DictionaryTest, FilesThatDoNotDecodeHaveNoRules)
{
    for (const char* bad : {R"({"rules": [{"heard": "a", "replace": "b"}]})",
                            R"({"rules": [{"heard": "a", "replace": "b", "isRegex": "no"}]})",
                            R"({"rules": {"heard": "a"}})", R"({"other": []})", R"({"rules": [)", "[]"}) {
        writeRules(bad);
        EXPECT_TRUE(DictionaryStore::rules().empty()) << bad;
        EXPECT_EQ(DictionaryStore::biasPrompt(), "") << bad;
    }
    Dictionary d({{"keep", "me", false}});
    EXPECT_TRUE(d.load(DictionaryStore::fileURL())); // an error text; compiled stays as it was
    EXPECT_EQ(d.compiled.size(), 1u);
    fs::remove(DictionaryStore::fileURL());
    EXPECT_TRUE(DictionaryStore::rules().empty());
}

// One entry that is not a rule costs only itself, with one log line for as long as the file stays as it
// is; a file that cannot be read as a whole is said once too. Reading never rewrites the file.
TEST_F(DictionaryTest, EntriesAreReadRuleByRuleAndWhatIsLeftOutIsLoggedOncePerContent)
{
    const std::string oneBad = R"({"rules": [
        {"heard": "jason", "replace": "JSON", "isRegex": false},
        {"heard": "teh", "replace": "the"},
        {"heard": "colou?r", "replace": "colour", "isRegex": true}
    ]})";
    struct Case {
        std::string file;
        std::vector<DictionaryRule> rules;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {oneBad, {{"jason", "JSON", false}, {"colou?r", "colour", true}}, {"dictionary rule 2 skipped: not a rule"}},
        {R"({"rules": [7, {"heard": "a", "replace": "b", "isRegex": "no"}, {"heard": "c", "replace": "d", "isRegex": true}]})",
         {{"c", "d", true}},
         {"dictionary rule 1 skipped: not a rule", "dictionary rule 2 skipped: not a rule"}},
        {R"({"rules": [{"heard": "a", "replace": "b", "isRegex": false},]})",
         {},
         {"dictionary not read: not JSON (at byte 61)"}},
        {R"({"rules": {"heard": "a"}})", {}, {"dictionary not read: no \"rules\" list"}},
        {oneBad, // the same content as before another: said again
         {{"jason", "JSON", false}, {"colou?r", "colour", true}},
         {"dictionary rule 2 skipped: not a rule"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeRules(c.file);
        test::LogSince log("dictionary");
        EXPECT_EQ(DictionaryStore::rules(), c.rules);
        DictionaryStore::biasPrompt();
        EXPECT_EQ(DictionaryStore::rules(), c.rules);
        EXPECT_EQ(log.lines(), c.lines);
        EXPECT_EQ(test::readFile(DictionaryStore::fileURL()), c.file);
    }
    EXPECT_EQ(apply(DictionaryStore::rules(), "teh jason color"), "teh JSON colour");

    // Neither a FIFO nor a link is opened.
    fs::remove(DictionaryStore::fileURL());
    ASSERT_EQ(::mkfifo(DictionaryStore::fileURL().c_str(), 0600), 0);
    test::LogSince log("fifo");
    EXPECT_TRUE(DictionaryStore::rules().empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"dictionary not read: not a regular file"});
}

TEST_F(DictionaryTest, SaveWritesSortedPrettyJsonThatReadsBack)
{
    const std::vector<DictionaryRule> rules = {{"example phrase", "Example Phrase", false}, {"a/b", "c", true}};
    EXPECT_EQ(DictionaryStore::save(rules), std::nullopt);
    EXPECT_EQ(DictionaryStore::rules(), rules);
    std::ifstream in(DictionaryStore::fileURL());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    EXPECT_LT(s.find("\"heard\""), s.find("\"isRegex\""));
    EXPECT_LT(s.find("\"isRegex\""), s.find("\"replace\""));
    EXPECT_NE(s.find("\n  "), std::string::npos);
    struct stat st {};
    ::stat(DictionaryStore::fileURL().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The file is written as the JSON library writes the tree {"rules": [...]} (indent 2, keys sorted, UTF-8
// kept), whatever the texts hold, and reads back as the rules saved. Texts that are not UTF-8 have their
// bad bytes replaced, and the rules then read are the file's, not the ones given.
TEST_F(DictionaryTest, SavedTextIsTheLibrarysPrettyJsonForEveryKindOfText)
{
    const std::vector<std::vector<DictionaryRule>> lists = {
        {},
        {{"plain", "Plain", false}, {"colou?r", "colour", true}},
        {{"say \"hi\"", "back\\slash", false}, {"tab\there", "line\nbreak\r", true}},
        {{std::string("nul\0and\x01\x1f\x7f", 11), "\b\f", false},
         {"caf\xC3\xA9 \xE2\x80\x94", "\xF0\x9F\x98\x80", false}},
        {{"", "empty heard", false}, {"/", "</script>", false}},
    };
    for (const auto& rules : lists) {
        SCOPED_TRACE(rules.size() > 0 ? rules.front().heard : "no rules");
        nlohmann::json list = nlohmann::json::array();
        for (const auto& rule : rules)
            list.push_back({{"heard", rule.heard}, {"isRegex", rule.isRegex}, {"replace", rule.replace}});
        const nlohmann::json root = {{"rules", list}};
        ASSERT_EQ(DictionaryStore::save(rules), std::nullopt);
        EXPECT_EQ(test::readFile(DictionaryStore::fileURL()), root.dump(2) + "\n");
        EXPECT_EQ(DictionaryStore::rules(), rules);
    }

    ASSERT_EQ(DictionaryStore::save({{"bad\xff byte", "x", false}}), std::nullopt);
    EXPECT_EQ(DictionaryStore::rules(), (std::vector<DictionaryRule>{{"bad\xEF\xBF\xBD byte", "x", false}}));
}

// Reads reuse the last parse only for the very bytes it came from: a hand edit that keeps the file's size
// (and comes within the same clock tick) is read, and so is a return to the earlier text.
TEST_F(DictionaryTest, AnEditOfTheSameSizeIsReadAfterASave)
{
    ASSERT_EQ(DictionaryStore::save({{"teh", "the", false}}), std::nullopt);
    EXPECT_EQ(DictionaryStore::rules(), (std::vector<DictionaryRule>{{"teh", "the", false}}));
    const std::string saved = test::readFile(DictionaryStore::fileURL());
    std::string edited = saved;
    edited.replace(edited.find("teh"), 3, "hte");
    std::ofstream(DictionaryStore::fileURL(), std::ios::trunc) << edited;
    EXPECT_EQ(DictionaryStore::rules(), (std::vector<DictionaryRule>{{"hte", "the", false}}));
    EXPECT_EQ(DictionaryStore::read().rules, (std::vector<DictionaryRule>{{"hte", "the", false}}));
    std::ofstream(DictionaryStore::fileURL(), std::ios::trunc) << saved;
    EXPECT_EQ(DictionaryStore::rules(), (std::vector<DictionaryRule>{{"teh", "the", false}}));
}

// A dictionary larger than any bound of the compiled patterns kept still applies every rule, in order,
// after it was saved (its patterns compiled off the caller's thread) and after a precompile.
TEST_F(DictionaryTest, ALargeDictionaryAppliesEveryRuleInOrder)
{
    std::vector<DictionaryRule> rules;
    for (int i = 0; i < 5000; ++i)
        rules.emplace_back("word" + std::to_string(i), "w" + std::to_string(i + 1), false);
    rules.emplace_back("w5000", "done", false);
    ASSERT_EQ(DictionaryStore::save(rules), std::nullopt);
    EXPECT_EQ(apply(DictionaryStore::rules(), "word0 word4999 word17"), "w1 done w18");
    Dictionary::finishPrecompiling();
    EXPECT_EQ(apply(DictionaryStore::rules(), "word0 word4999 word17"), "w1 done w18");
    Dictionary::precompile(rules);
    EXPECT_EQ(apply(rules, "Word4999 x"), "done x");
}

// A dictionary kept in a dotfiles folder: dictation and the editor read the file the link leads to, a save
// replaces that file, and the link stays. Any other link is read as nothing and never written through or
// over.
TEST_F(DictionaryTest, ALinkToTheUsersOwnFileIsReadAndSavedThroughAndNoOtherLinkIs)
{
    const fs::path file = DictionaryStore::fileURL();
    const fs::path dotfile = platform.root() / "dotfiles" / "dictionary.json";
    test::writeFile(dotfile, R"({"rules": [{"heard": "teh", "replace": "the", "isRegex": false}]})");
    fs::create_symlink(dotfile, file);
    EXPECT_EQ(DictionaryStore::rules(), (std::vector<DictionaryRule>{{"teh", "the", false}}));
    EXPECT_EQ(DictionaryStore::read().unwritable, std::nullopt);
    EXPECT_EQ(DictionaryStore::save({{"teh", "the", false}, {"jason", "JSON", false}}), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fs::read_symlink(file), dotfile);
    EXPECT_EQ(DictionaryStore::rules(), (std::vector<DictionaryRule>{{"teh", "the", false}, {"jason", "JSON", false}}));
    EXPECT_NE(test::readFile(dotfile).find("jason"), std::string::npos);

    std::string said; // a reason is said once while it stays the same
    for (const auto& link : test::refusedLinks(platform.root())) {
        SCOPED_TRACE(link.name);
        fs::remove(file);
        fs::create_symlink(link.target, file);
        const std::string before = test::describe(link.target);
        test::LogSince log(link.name);
        EXPECT_TRUE(DictionaryStore::rules().empty());
        EXPECT_EQ(log.lines(), link.reason == said ? std::vector<std::string>{}
                                                   : std::vector<std::string>{"dictionary not read: " + link.reason});
        said = link.reason;
        EXPECT_EQ(DictionaryStore::read().unwritable, "cannot read " + file.string() + ": " + link.reason);
        EXPECT_EQ(DictionaryStore::save({{"a", "b", false}}), link.reason);
        EXPECT_EQ(fs::read_symlink(file), link.target);
        EXPECT_EQ(test::describe(link.target), before);
    }
}

TEST_F(DictionaryTest, BiasPromptStopsAtTheFirstPhraseThatDoesNotFit)
{
    struct Case {
        std::vector<std::size_t> lengths;
        std::size_t expectedLength;
    };
    for (const auto& c : {Case{{150, 60, 10}, 150}, Case{{100, 98}, 200}, Case{{100, 99}, 100}, Case{{}, 0}}) {
        std::vector<DictionaryRule> rules;
        char letter = 'a';
        for (auto n : c.lengths)
            rules.push_back({std::string(n, letter++), "x", false});
        DictionaryStore::save(rules);
        EXPECT_EQ(DictionaryStore::biasPrompt().size(), c.expectedLength);
    }
    DictionaryStore::save({{"colou?r", "colour", true}, {"", "x", false}, {"caf\xC3\xA9", "x", false}});
    EXPECT_EQ(DictionaryStore::biasPrompt(), "colou?r, caf\xC3\xA9");
    // Characters, not bytes: 100 two-byte characters fit beside 98 letters.
    std::string accented;
    for (int i = 0; i < 100; ++i)
        accented += "\xC3\xA9";
    DictionaryStore::save({{accented, "x", false}, {std::string(98, 'b'), "x", false}});
    EXPECT_EQ(DictionaryStore::biasPrompt(), accented + ", " + std::string(98, 'b'));
}

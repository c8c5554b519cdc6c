#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "TestFiles.h"

#include "TestPlatform.h"
#include "platform/posix/PosixPlatform.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

void fillEveryType(platform::Defaults& d)
{
    d.setBool("flag", true);
    d.setInteger("count", 800);
    d.setDouble("ratio", 2.0);
    d.setString("name", "caf\xC3\xA9 \"quoted\"");
    d.setData("blob", {0x7B, 0x00, 0xFF, 0x22});
    d.set("list", nlohmann::json::array({1, "two", 3.5}));
    d.set("dict", nlohmann::json{{"a", 1}, {"nested", nlohmann::json::binary({1, 2, 3})}});
}

void expectEveryType(const platform::Defaults& d)
{
    EXPECT_TRUE(d.object("flag")->is_boolean());
    EXPECT_TRUE(d.object("count")->is_number_integer());
    EXPECT_EQ(d.object("count")->get<int>(), 800);
    EXPECT_TRUE(d.object("ratio")->is_number_float()); // 2.0 stays a double
    EXPECT_EQ(d.string("name"), "caf\xC3\xA9 \"quoted\"");
    EXPECT_EQ(d.data("blob"), (platform::Defaults::Data{0x7B, 0x00, 0xFF, 0x22}));
    EXPECT_FALSE(d.string("blob"));
    EXPECT_EQ(*d.object("list"), nlohmann::json::array({1, "two", 3.5}));
    EXPECT_TRUE((*d.object("dict"))["nested"].is_binary());
}

} // namespace

TEST(Defaults, MemoryStoreKeepsTypes)
{
    auto d = platform::makeMemoryDefaults();
    fillEveryType(*d);
    expectEveryType(*d);
    d->remove("flag");
    EXPECT_FALSE(d->object("flag"));
}

TEST(Defaults, BooleanReadOfTheStore)
{
    auto d = platform::makeMemoryDefaults();
    EXPECT_FALSE(d->boolean("missing"));
    d->setBool("b", true);
    EXPECT_TRUE(d->boolean("b"));
    d->setInteger("b", 2);
    EXPECT_TRUE(d->boolean("b"));
    d->setInteger("b", 0);
    EXPECT_FALSE(d->boolean("b"));
    d->setString("b", "true");
    EXPECT_FALSE(d->boolean("b"));
}

TEST(Defaults, FileStoreSurvivesAReloadWithTypesAndPrivateMode)
{
    test::TempFolder folder;
    const std::string path = (folder.path() / "config" / "orvane" / "defaults.json").string();
    {
        auto d = platform::makeFileDefaults(path);
        fillEveryType(*d);
    }
    auto reloaded = platform::makeFileDefaults(path);
    expectEveryType(*reloaded);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing is left beside the file by the atomic writes.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// A file that cannot be read is moved aside before anything starts from the defaults, so that a
// hand edit gone wrong never costs the preferences it held; the next write makes a fresh file.
TEST(Defaults, AnUnreadableFileIsKeptAsideAndNeverWrittenOver)
{
    std::string deep = "{\"deep\": ";
    for (int i = 0; i < 100'000; ++i)
        deep += '[';
    deep += std::string(100'000, ']') + "}";
    struct Case {
        const char* name;
        std::string content;
        std::string reason;
    };
    const Case cases[] = {
        {"a trailing comma", "{\n  \"theme\": \"midnight\",\n  \"count\": 3,\n}\n",
         "parse error at line 4, column 1: syntax error while parsing object key - unexpected '}'; expected string "
         "literal"},
        {"cut short", "{\"theme\": \"midn",
         "parse error at line 1, column 16: syntax error while parsing value - invalid string: missing closing quote; "
         "last read: '\"midn'"},
        {"not an object", "[\"theme\"]", "not a JSON object"},
        {"100,000 levels deep", deep, "nested deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestPlatform platform; // its wall clock is 2026-03-05T09:14:07Z
        const fs::path path = platform.root() / "defaults.json";
        test::writeFile(path, c.content);
        ::chmod(path.c_str(), 0644);
        std::vector<std::string> reports;
        auto d = platform::makeFileDefaults(path.string(), [&](const std::string& line) { reports.push_back(line); });
        const fs::path kept = platform.root() / "defaults.json.unreadable-20260305T091407Z";
        EXPECT_EQ(reports, std::vector<std::string>{"defaults.json could not be read (" + c.reason +
                                                    "); kept as defaults.json.unreadable-20260305T091407Z"});
        EXPECT_FALSE(d->object("theme"));
        d->setString("theme", "dawn");
        EXPECT_EQ(test::readFile(kept), c.content);
        struct stat st {};
        ASSERT_EQ(::stat(kept.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(platform::makeFileDefaults(path.string())->string("theme"), "dawn");
    }

    // A second unreadable file within the same second gets a name of its own; one that cannot be moved
    // aside at all (the kept name would be too long) is left alone and never written over.
    test::TestPlatform platform;
    const fs::path path = platform.root() / "defaults.json";
    test::writeFile(platform.root() / "defaults.json.unreadable-20260305T091407Z", "first");
    test::writeFile(path, "second,");
    std::vector<std::string> reports;
    platform::makeFileDefaults(path.string(), [&](const std::string& line) { reports.push_back(line); });
    EXPECT_EQ(test::readFile(platform.root() / "defaults.json.unreadable-20260305T091407Z"), "first");
    EXPECT_EQ(test::readFile(platform.root() / "defaults.json.unreadable-20260305T091407Z-2"), "second,");

    const fs::path longName = platform.root() / (std::string(240, 'd') + ".json");
    test::writeFile(longName, "{,}");
    reports.clear();
    auto d = platform::makeFileDefaults(longName.string(), [&](const std::string& line) { reports.push_back(line); });
    d->setString("theme", "dawn");
    EXPECT_EQ(test::readFile(longName), "{,}");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("nor kept aside (File name too long); preferences are not saved until the next launch"),
              std::string::npos)
        << reports[0];
    EXPECT_EQ(d->string("theme"), "dawn"); // still kept in memory for this run
}

TEST(Defaults, NestingUpTo64LevelsIsStoredAndDeeperValuesAreLeftOut)
{
    // A value of n levels inside the file's object: 63 is the most that the 64 levels of a file hold.
    auto nested = [](int levels) {
        nlohmann::json value = 1;
        for (int i = 0; i < levels; ++i) {
            nlohmann::json outer = nlohmann::json::array();
            outer.push_back(std::move(value));
            value = std::move(outer);
        }
        return value;
    };
    test::TestPlatform platform;
    const std::string path = (platform.root() / "defaults.json").string();
    std::vector<std::string> reports;
    {
        auto d = platform::makeFileDefaults(path, [&](const std::string& line) { reports.push_back(line); });
        d->set("deepest", nested(63));
        d->set("too deep", nested(100'000));
        d->setString("theme", "dawn");
    }
    EXPECT_EQ(reports, std::vector<std::string>(2, "preference too deep not saved: nested deeper than 64 levels"));
    reports.clear();
    auto reloaded = platform::makeFileDefaults(path, [&](const std::string& line) { reports.push_back(line); });
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(*reloaded->object("deepest"), nested(63));
    EXPECT_FALSE(reloaded->object("too deep"));
    EXPECT_EQ(reloaded->string("theme"), "dawn");
}

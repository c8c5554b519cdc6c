#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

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

TEST(Defaults, FileStoreStartsEmptyFromABrokenFileAndReplacesIt)
{
    test::TempFolder folder;
    const std::string path = (folder.path() / "defaults.json").string();
    std::ofstream(path) << "{\"theme\": \"midn";
    auto d = platform::makeFileDefaults(path);
    EXPECT_FALSE(d->object("theme"));
    d->setString("theme", "midnight");
    EXPECT_EQ(platform::makeFileDefaults(path)->string("theme"), "midnight");
}

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LinkedFiles.h"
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

// Runs `body` in a child process with a mount namespace of its own, in which `folder` is a tmpfs of
// 64 KiB; what the body found wrong comes back (empty when nothing). Nothing where no tmpfs can be mounted.
std::optional<std::string> inSmallTmpfs(const fs::path& folder, const std::function<std::string()>& body)
{
    int out[2];
    if (::pipe(out) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
            ::_exit(77);
        const std::string found = body();
        [[maybe_unused]] const ssize_t written = ::write(out[1], found.data(), found.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string found;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        found.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return found + " (the child ended with status " + std::to_string(status) + ")";
    return found;
}

// Fills the file system of `file` to the last byte.
void fill(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "x", 1) > 0) {
    }
    ::close(fd);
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

// Preferences kept in a dotfiles folder: the store reads and writes the file the link leads to (a relative
// link too), and the link stays a link.
TEST(Defaults, ALinkToTheUsersOwnFileIsReadAndWrittenThrough)
{
    test::TestPlatform platform;
    const fs::path dotfile = platform.root() / "dotfiles" / "orvane" / "defaults.json";
    test::writeFile(dotfile, "{\"theme\": \"dawn\"}");
    fs::create_directories(platform.root() / "config");
    const fs::path path = platform.root() / "config" / "defaults.json";
    fs::create_symlink("../dotfiles/orvane/defaults.json", path);
    std::vector<std::string> reports;
    auto d = platform::makeFileDefaults(path.string(), [&](const std::string& line) { reports.push_back(line); });
    EXPECT_EQ(d->string("theme"), "dawn");
    d->setString("theme", "midnight");
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fs::read_symlink(path), "../dotfiles/orvane/defaults.json");
    EXPECT_EQ(platform::makeFileDefaults(dotfile.string())->string("theme"), "midnight");
    // The temporary file went beside the target and is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfile.parent_path()), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

// Any other link is an unreadable file as before: the link is kept aside, a new file starts in its place,
// and what it led to is neither read nor written.
TEST(Defaults, AnyOtherLinkIsKeptAsideAndWhatItLeadsToIsUntouched)
{
    test::TestPlatform platform; // its wall clock is 2026-03-05T09:14:07Z
    for (const auto& link : test::refusedLinks(platform.root())) {
        SCOPED_TRACE(link.name);
        const fs::path path = platform.root() / "defaults.json";
        const fs::path kept = platform.root() / "defaults.json.unreadable-20260305T091407Z";
        fs::remove(path);
        fs::remove(kept);
        fs::create_symlink(link.target, path);
        const std::string before = test::describe(link.target);
        std::vector<std::string> reports;
        auto d = platform::makeFileDefaults(path.string(), [&](const std::string& line) { reports.push_back(line); });
        d->setString("theme", "dawn");
        EXPECT_EQ(reports, std::vector<std::string>{"defaults.json could not be read (" + link.reason +
                                                    "); kept as defaults.json.unreadable-20260305T091407Z"});
        EXPECT_TRUE(fs::is_symlink(kept));
        EXPECT_EQ(fs::read_symlink(kept), link.target);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(test::describe(link.target), before);
    }
}

// A full disk under the configuration folder: the change stays in memory, the failure is said once for
// as long as it lasts, and the values reach the file with the next change or at quit once there is room.
TEST(Defaults, AFullDiskIsSaidOnceAndTheValuesAreWrittenOnceSpaceReturns)
{
    test::TestPlatform platform;
    const fs::path folder = platform.root() / "config";
    fs::create_directories(folder);
    const auto found = inSmallTmpfs(folder, [&folder] {
        std::string wrong;
        const auto expect = [&wrong](bool holds, const std::string& what) {
            if (!holds)
                wrong += what + "; ";
        };
        const std::string path = (folder / "defaults.json").string();
        const auto stored = [&path](const char* key) { return platform::makeFileDefaults(path)->object(key); };
        std::vector<std::string> reports;
        auto d = platform::makeFileDefaults(path, [&](const std::string& line) { reports.push_back(line); });
        d->setString("theme", "dawn");

        fill(folder / "filler");
        d->setString("theme", "midnight");
        d->setBool("flag", true);
        const std::vector<std::string> full = {"preferences not saved: No space left on device"};
        expect(reports == full, "one line for the full disk, got " + std::to_string(reports.size()));
        expect(d->string("theme") == "midnight", "the value kept in memory");
        expect(stored("theme") == "dawn", "the file as it was");
        expect(std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 2, "no temporary file");

        fs::remove(folder / "filler");
        d->setInteger("count", 3); // the next change writes every value
        expect(stored("theme") == "midnight" && stored("flag") == true && stored("count") == 3, "all written");

        fill(folder / "filler");
        d->setString("theme", "noon");
        expect(reports.size() == 2, "said again after a write that succeeded");
        fs::remove(folder / "filler");
        d->synchronize(); // at quit
        expect(stored("theme") == "noon", "written at quit");
        expect(reports.size() == 2, "no more lines");
        return wrong;
    });
    if (!found)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(*found, "");
}

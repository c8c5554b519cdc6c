#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ScopedEnvironment.h"
#include "TestFiles.h"
#include "TestPlatform.h"
#include "platform/posix/PosixPlatform.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

bool isPrivateFolderOfOurs(const fs::path& folder)
{
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0777) == 0700;
}

} // namespace

// The private temp folder comes from the runtime folder, else the system's temp folder; a TMPDIR that
// names no folder falls back to /tmp instead of failing every recording.
TEST(XdgPaths, ThePrivateTempFolderIsFoundWhateverTMPDIRSays)
{
    test::TempFolder root;
    const std::string uid = std::to_string(::getuid());
    fs::create_directories(root.path() / "runtime");
    fs::create_directories(root.path() / "tmp");
    const fs::path shared = fs::path("/tmp") / ("orvane-" + uid);
    const bool sharedExisted = fs::exists(shared);
    struct Case {
        const char* name;
        std::optional<std::string> runtime, tmpdir;
        fs::path expected;
    };
    const Case cases[] = {
        {"runtime folder", (root.path() / "runtime").string(), (root.path() / "tmp").string(),
         root.path() / "runtime" / "orvane"},
        {"TMPDIR", std::nullopt, (root.path() / "tmp").string(), root.path() / "tmp" / ("orvane-" + uid)},
        {"a missing TMPDIR", std::nullopt, (root.path() / "no such folder").string(), shared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnvironment environment;
        environment.set("HOME", (root.path() / "home").c_str());
        environment.set("XDG_RUNTIME_DIR", c.runtime ? c.runtime->c_str() : nullptr);
        environment.set("TMPDIR", c.tmpdir ? c.tmpdir->c_str() : nullptr);
        const auto paths = platform::makeXdgPaths();
        fs::path temp;
        EXPECT_NO_THROW(temp = paths->privateTemp());
        if (c.expected == shared && !isPrivateFolderOfOurs(shared))
            EXPECT_EQ(temp.parent_path(), "/tmp"); // someone else's: a fresh folder of ours beside it
        else
            EXPECT_EQ(temp, c.expected);
        EXPECT_TRUE(isPrivateFolderOfOurs(temp));
    }
    std::error_code ignored;
    if (!sharedExisted)
        fs::remove(shared, ignored); // only when empty
}

// A file handed to the desktop's opener is the file at the path itself: made when missing, and refused
// when the path holds a link (whatever it leads to) or anything but a regular file.
TEST(StoredFiles, AFileToOpenIsTheRegularFileAtThePathItself)
{
    test::TempFolder folder;
    const fs::path regular = folder.path() / "regular.log";
    test::writeFile(regular, "kept");
    ASSERT_EQ(::mkfifo((folder.path() / "fifo.log").c_str(), 0600), 0);
    fs::create_symlink(regular, folder.path() / "linked.log");
    fs::create_symlink(folder.path() / "nothing.log", folder.path() / "dangling.log");
    const std::pair<fs::path, std::optional<std::string>> cases[] = {
        {regular, std::nullopt},
        {folder.path() / "new.log", std::nullopt},
        {folder.path() / "linked.log", "a symbolic link"},
        {folder.path() / "dangling.log", "a symbolic link"},
        {folder.path() / "fifo.log", "not a regular file"},
        {folder.path(), "Is a directory"},
    };
    for (const auto& [path, problem] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(platform::ensureOwnRegularFile(path), problem);
    }
    EXPECT_EQ(test::readFile(regular), "kept");
    EXPECT_TRUE(fs::is_regular_file(folder.path() / "new.log"));
    EXPECT_EQ(fs::file_size(folder.path() / "new.log"), 0u);
    struct stat st {};
    ASSERT_EQ(::stat((folder.path() / "new.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(folder.path() / "nothing.log"));
}

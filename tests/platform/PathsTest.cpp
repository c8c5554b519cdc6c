#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ScopedEnvironment.h"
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

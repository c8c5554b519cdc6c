#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TestPlatform.h"
#include "platform/posix/PosixPlatform.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
public:
    void set(const char* name, const std::optional<std::string>& value)
    {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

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
        ScopedEnvironment environment;
        environment.set("HOME", (root.path() / "home").string());
        environment.set("XDG_RUNTIME_DIR", c.runtime);
        environment.set("TMPDIR", c.tmpdir);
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

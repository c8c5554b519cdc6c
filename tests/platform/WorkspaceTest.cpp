#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>

#include "TestPlatform.h"
#include "platform/posix/PosixPlatform.h"

namespace orvane {
namespace {

using platform::RunningApplication;

const RunningApplication* find(const std::vector<RunningApplication>& applications, int pid)
{
    for (const auto& application : applications) {
        if (application.pid == pid)
            return &application;
    }
    return nullptr;
}

// Ends the children a test started, also when an assertion returns early.
class Children {
public:
    explicit Children(platform::ProcessLauncher& launcher) : m_launcher(launcher) {}
    ~Children()
    {
        for (auto& child : m_children) {
            child->terminate();
            child->wait();
        }
    }
    std::shared_ptr<platform::ChildProcess> start(const std::string& executable)
    {
        auto spawned = m_launcher.spawn({executable, {"30"}, {}, {}});
        if (!spawned)
            return nullptr;
        m_children.push_back(spawned.value());
        return spawned.value();
    }

private:
    platform::ProcessLauncher& m_launcher;
    std::vector<std::shared_ptr<platform::ChildProcess>> m_children;
};

class ProcWorkspaceTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::Workspace> workspace = platform::makeProcWorkspace("app.orvane", "1.4.2");
    std::shared_ptr<platform::ProcessLauncher> launcher = platform::makePosixProcessLauncher();
};

TEST_F(ProcWorkspaceTest, ListsThisProcessAndItsChildrenByExecutableName)
{
    test::TempFolder folder;
    const auto copy = folder.path() / "orvane-sleeper";
    std::filesystem::copy_file("/bin/sleep", copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);

    Children children(*launcher);
    auto sleep = children.start("/bin/sleep");
    ASSERT_TRUE(sleep);
    auto removed = children.start(copy.string());
    ASSERT_TRUE(removed) << "cannot run a program from " << folder.path();
    std::filesystem::remove(copy); // its exe link now ends in " (deleted)"

    const auto applications = workspace->runningApplications();
    const auto* self = find(applications, ::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->identifier, program_invocation_short_name);
    EXPECT_EQ(self->name, program_invocation_short_name);

    const auto* sleeping = find(applications, sleep->pid());
    ASSERT_TRUE(sleeping);
    EXPECT_EQ(sleeping->identifier, "sleep");
    EXPECT_EQ(sleeping->name, "sleep");

    const auto* deleted = find(applications, removed->pid());
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->identifier, "orvane-sleeper");
    // The path that started it, as a login entry names it, carries no " (deleted)" either.
    EXPECT_EQ(platform::executablePath(removed->pid()), copy.string());
    EXPECT_EQ(platform::executablePath(sleep->pid()), std::filesystem::canonical("/bin/sleep").string());
}

TEST_F(ProcWorkspaceTest, LeavesOutProcessesOfOtherUsers)
{
    std::vector<int> others;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    ASSERT_TRUE(proc);
    while (const dirent* entry = ::readdir(proc.get())) {
        struct stat info {};
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            ::stat(("/proc/" + name).c_str(), &info) == 0 && info.st_uid != ::getuid())
            others.push_back(std::stoi(name));
    }
    if (others.empty())
        GTEST_SKIP() << "every process belongs to this user (uid " << ::getuid() << ")";

    const auto applications = workspace->runningApplications();
    for (int pid : others)
        EXPECT_FALSE(find(applications, pid)) << "pid " << pid << " of another user is listed";
}

TEST_F(ProcWorkspaceTest, DescribesThisApplication)
{
    EXPECT_EQ(workspace->processIdentifier(), ::getpid());
    EXPECT_EQ(workspace->bundleIdentifier(), "app.orvane");
    EXPECT_EQ(workspace->shortVersion(), "1.4.2");
    EXPECT_FALSE(workspace->frontApplication());
    EXPECT_FALSE(workspace->activate(::getpid()));
}

TEST_F(ProcWorkspaceTest, OpenRefusesTargetsTheHandlerWouldTakeForOptions)
{
    // Refused before anything is started, so no handler opens on the machine running the tests.
    for (const char* target : {"", "-", "--help", "--manual", "-x.pdf"})
        EXPECT_FALSE(workspace->open(target)) << target;
}

} // namespace
} // namespace orvane

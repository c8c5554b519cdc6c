#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "RecordingProcessLauncher.h"
#include "TestPlatform.h"
#include "platform/posix/PosixPlatform.h"

namespace orvane {
namespace {

using platform::ProcessSpec;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PosixProcessTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::ProcessLauncher> launcher = platform::makePosixProcessLauncher();
    test::TempFolder folder;
};

TEST_F(PosixProcessTest, RunReturnsWhatTheProgramPrintedAndItsExitStatus)
{
    auto echo = launcher->run({"/bin/echo", {"hello", "world"}, {}, {}});
    ASSERT_TRUE(echo.ok()) << echo.error();
    EXPECT_EQ(echo.value().exitStatus, 0);
    EXPECT_EQ(echo.value().output, "hello world\n");

    // Standard error is collected too, and a failing program's status comes back.
    auto missing = launcher->run({"/bin/ls", {"/nonexistent-orvane-folder"}, {}, {}});
    ASSERT_TRUE(missing.ok()) << missing.error();
    EXPECT_EQ(missing.value().exitStatus, 2);
    EXPECT_NE(missing.value().output.find("nonexistent-orvane-folder"), std::string::npos);
}

TEST_F(PosixProcessTest, ArgumentsReachTheProgramVerbatimWithoutAShell)
{
    const std::vector<std::string> arguments = {"two words", "'single'", "\"double\"", "$HOME", "*", "a;b|c", "", "-n"};
    std::vector<std::string> printfArguments = {"[%s]\n"};
    printfArguments.insert(printfArguments.end(), arguments.begin(), arguments.end());
    auto result = launcher->run({"/usr/bin/printf", printfArguments, {}, {}});
    ASSERT_TRUE(result.ok()) << result.error();
    std::string expected;
    for (const auto& argument : arguments)
        expected += "[" + argument + "]\n";
    EXPECT_EQ(result.value().output, expected);
}

TEST_F(PosixProcessTest, GivenEnvironmentReplacesTheInheritedOne)
{
    ::setenv("ORVANE_PROCESS_TEST_INHERITED", "yes", 1);
    auto replaced =
        launcher->run({"/usr/bin/env", {}, std::map<std::string, std::string>{{"A", "1"}, {"B", "two words"}}, {}});
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_EQ(replaced.value().output, "A=1\nB=two words\n");

    auto inherited = launcher->run({"/usr/bin/env", {}, std::nullopt, {}});
    ASSERT_TRUE(inherited.ok()) << inherited.error();
    EXPECT_NE(inherited.value().output.find("ORVANE_PROCESS_TEST_INHERITED=yes\n"), std::string::npos);
    ::unsetenv("ORVANE_PROCESS_TEST_INHERITED");
}

TEST_F(PosixProcessTest, OutputFileIsAppendedToAndPrivate)
{
    const auto log = folder.path() / "child.log";
    auto first = launcher->spawn({"/bin/echo", {"first"}, {}, log.string()});
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first.value()->wait(), 0);
    auto second = launcher->spawn({"/bin/ls", {"/nonexistent-orvane-folder"}, {}, log.string()});
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(second.value()->wait(), 2);

    const auto text = readFile(log);
    EXPECT_EQ(text.rfind("first\n", 0), 0u) << text;
    EXPECT_NE(text.find("nonexistent-orvane-folder"), std::string::npos) << text; // standard error
    struct stat info {};
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A log left readable by others is made private; a link or a FIFO planted at its name is not written to.
TEST_F(PosixProcessTest, OutputFileIsNeverALinkOrAFIFOAndAlwaysPrivate)
{
    const auto log = folder.path() / "child.log";
    std::ofstream(log) << "earlier\n";
    ::chmod(log.c_str(), 0644);
    auto child = launcher->spawn({"/bin/echo", {"later"}, {}, log.string()});
    ASSERT_TRUE(child.ok()) << child.error();
    EXPECT_EQ(child.value()->wait(), 0);
    EXPECT_EQ(readFile(log), "earlier\nlater\n");
    struct stat info {};
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto elsewhere = folder.path() / "elsewhere.txt";
    std::ofstream(elsewhere) << "untouched";
    const auto link = folder.path() / "link.log";
    std::filesystem::create_symlink(elsewhere, link);
    const auto fifo = folder.path() / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& planted : {link, fifo}) {
        const auto refused = launcher->spawn({"/bin/echo", {"lost"}, {}, planted.string()});
        ASSERT_FALSE(refused.ok()) << planted;
        EXPECT_NE(refused.error().find("cannot open the output file " + planted.string()), std::string::npos)
            << refused.error();
    }
    EXPECT_EQ(readFile(elsewhere), "untouched");
}

TEST_F(PosixProcessTest, ChildGetsNoOtherDescriptorOfThisProcess)
{
    // A descriptor opened without O_CLOEXEC, as a careless library would, must not reach the child. It
    // is moved high up so that it cannot share its number with the one ls opens.
    const int opened = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    const int leaked = ::fcntl(opened, F_DUPFD, 100);
    ::close(opened);
    ASSERT_GE(leaked, 100);
    auto result = launcher->run({"/bin/ls", {"/proc/self/fd"}, {}, {}});
    ::close(leaked);
    ASSERT_TRUE(result.ok()) << result.error();
    // 0, 1, 2 and the descriptor ls opens to read the folder.
    std::istringstream lines(result.value().output);
    std::vector<std::string> descriptors;
    for (std::string line; std::getline(lines, line);)
        descriptors.push_back(line);
    EXPECT_LE(descriptors.size(), 4u) << result.value().output;
    EXPECT_EQ(std::find(descriptors.begin(), descriptors.end(), std::to_string(leaked)), descriptors.end())
        << result.value().output;
}

TEST_F(PosixProcessTest, TerminatedChildEndsWithTheSignalStatus)
{
    auto spawned = launcher->spawn({"/bin/sleep", {"30"}, {}, {}});
    ASSERT_TRUE(spawned.ok()) << spawned.error();
    auto child = spawned.value();
    EXPECT_GT(child->pid(), 0);
    EXPECT_TRUE(child->isRunning());
    child->terminate();
    EXPECT_EQ(child->wait(), 128 + SIGTERM);
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(child->wait(), 128 + SIGTERM); // the status is kept once reaped
    child->terminate();                      // reaped: nothing is signalled
}

TEST_F(PosixProcessTest, TerminateReachesAChildOtherThreadsAreWaitingFor)
{
    auto spawned = launcher->spawn({"/bin/sleep", {"30"}, {}, {}});
    ASSERT_TRUE(spawned.ok()) << spawned.error();
    auto child = spawned.value();
    auto firstWaiter = std::async(std::launch::async, [&] { return child->wait(); });
    auto secondWaiter = std::async(std::launch::async, [&] { return child->wait(); });
    // Neither a blocked waiter nor the state lock may keep terminate() or isRunning() from answering.
    EXPECT_TRUE(child->isRunning());
    child->terminate();
    EXPECT_EQ(firstWaiter.get(), 128 + SIGTERM);
    EXPECT_EQ(secondWaiter.get(), 128 + SIGTERM);
    EXPECT_FALSE(child->isRunning());
}

TEST_F(PosixProcessTest, ProgramsThatCannotStartGiveClearErrors)
{
    const auto notExecutable = folder.path() / "not-executable";
    std::ofstream(notExecutable) << "#!/bin/sh\necho never\n";
    std::filesystem::permissions(notExecutable,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    struct Case {
        ProcessSpec spec;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"echo", {"x"}, {}, {}}, "cannot start echo: the program must be given as an absolute path"},
        {{"bin/echo", {"x"}, {}, {}}, "cannot start bin/echo: the program must be given as an absolute path"},
        {{"", {}, {}, {}}, "cannot start : the program must be given as an absolute path"},
        {{"/nonexistent/orvane-program", {}, {}, {}},
         "cannot start /nonexistent/orvane-program: No such file or directory"},
        {{"/bin/echo", {std::string("a\0b", 3)}, {}, {}},
         "cannot start /bin/echo: an argument contains a NUL character"},
        {{"/bin/echo", {}, std::map<std::string, std::string>{{"A=B", "c"}}, {}},
         "cannot start /bin/echo: invalid environment variable name \"A=B\""},
        {{"/bin/echo", {}, {}, "/nonexistent/folder/out.log"},
         "cannot start /bin/echo: cannot open the output file /nonexistent/folder/out.log: No such file or directory"},
    };
    for (const auto& c : cases) {
        auto spawned = launcher->spawn(c.spec);
        ASSERT_FALSE(spawned.ok()) << c.spec.executable;
        EXPECT_EQ(spawned.error(), c.error);
        if (!c.spec.outputFile) {
            auto ran = launcher->run(c.spec);
            ASSERT_FALSE(ran.ok()) << c.spec.executable;
            EXPECT_EQ(ran.error(), c.error);
        }
    }

    // Permission is checked by the system; root may read the file but still cannot execute it.
    auto denied = launcher->spawn({notExecutable.string(), {}, {}, {}});
    ASSERT_FALSE(denied.ok());
    EXPECT_EQ(denied.error(), "cannot start " + notExecutable.string() + ": Permission denied");
}

TEST(RecordingProcessLauncherTest, RecordsSpecsAndReplaysQueuedAnswersInOrder)
{
    test::RecordingProcessLauncher launcher;
    auto scripted = std::make_shared<test::FakeChildProcess>(77);
    launcher.queueSpawn(scripted);
    launcher.queueSpawnFailure("cannot start /usr/bin/b: No such file or directory");
    launcher.queueRun({3, "out"});

    auto first = launcher.spawn({"/usr/bin/a", {"x y"}, std::map<std::string, std::string>{{"K", "V"}}, "/tmp/log"});
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value()->pid(), 77);
    EXPECT_EQ(launcher.spawn({"/usr/bin/b", {}, {}, {}}).error(), "cannot start /usr/bin/b: No such file or directory");
    auto unscripted = launcher.spawn({"/usr/bin/c", {}, {}, {}});
    ASSERT_TRUE(unscripted.ok());
    EXPECT_TRUE(unscripted.value()->isRunning());
    EXPECT_EQ(launcher.run({"/usr/bin/d", {}, {}, {}}).value().output, "out");
    EXPECT_FALSE(launcher.run({"/usr/bin/e", {}, {}, {}}).ok());
    EXPECT_FALSE(launcher.spawn({"relative", {}, {}, {}}).ok());

    const auto specs = launcher.specs();
    ASSERT_EQ(specs.size(), 6u);
    EXPECT_EQ(specs[0].arguments, std::vector<std::string>{"x y"});
    EXPECT_EQ(specs[0].environment->at("K"), "V");
    EXPECT_EQ(specs[0].outputFile, "/tmp/log");
    EXPECT_EQ(specs[5].executable, "relative");
    ASSERT_EQ(launcher.children().size(), 2u);

    first.value()->terminate();
    EXPECT_TRUE(scripted->terminated);
    EXPECT_FALSE(scripted->isRunning());
    EXPECT_EQ(first.value()->wait(), 128 + SIGTERM);
}

} // namespace
} // namespace orvane

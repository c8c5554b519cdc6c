#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "LinkedFiles.h"
#include "TestPlatform.h"
#include "foundations/Log.h"
#include "platform/posix/PosixPlatform.h"
#include "shell/LoginItem.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

class LoginItemTest : public ::testing::Test {
protected:
    ~LoginItemTest() override
    {
        Log::queue().sync([] {});
    }
    std::string log() { return Log::tail(1 << 20); }

    test::TestPlatform platform;
    test::MemoryLoginService& service = platform.loginService();
};

TEST_F(LoginItemTest, SetFalseWhileNotRegisteredOnlyReadsTheStatus)
{
    EXPECT_FALSE(LoginItem::set(false));
    EXPECT_TRUE(service.calls.empty());
    EXPECT_EQ(log(), "");
}

TEST_F(LoginItemTest, SetRegistersOrUnregistersOnlyWhenTheStatusDiffers)
{
    EXPECT_TRUE(LoginItem::set(true));
    EXPECT_TRUE(LoginItem::set(true));
    EXPECT_EQ(service.calls, std::vector<std::string>{"register"});
    EXPECT_FALSE(LoginItem::set(false));
    EXPECT_EQ(service.calls, (std::vector<std::string>{"register", "unregister"}));
    EXPECT_EQ(log(), "");
}

TEST_F(LoginItemTest, FailuresAreLoggedOnceAndTheResultTellsNothingChanged)
{
    service.registerError = "permission denied";
    EXPECT_FALSE(LoginItem::set(true));
    service.registered = true;
    service.unregisterError = "read-only file system";
    EXPECT_TRUE(LoginItem::set(false));
    const std::string text = log();
    EXPECT_NE(text.find(" login item register failed: permission denied\n"), std::string::npos);
    EXPECT_NE(text.find(" login item unregister failed: read-only file system\n"), std::string::npos);
    EXPECT_EQ(service.calls, (std::vector<std::string>{"register", "unregister"}));
}

TEST_F(LoginItemTest, RegistrationAwaitingApprovalIsAskedForAgainOnEachRequest)
{
    service.needsApproval = true;
    EXPECT_FALSE(LoginItem::set(true));
    EXPECT_FALSE(LoginItem::set(true));
    EXPECT_EQ(service.calls, (std::vector<std::string>{"register", "register"}));
}

struct EnforceCase {
    const char* name;
    std::optional<bool> preference;
    bool registered;
    std::string logLine; // empty: nothing logged
    std::vector<std::string> calls;
};

class EnforceTest : public LoginItemTest, public ::testing::WithParamInterface<EnforceCase> {};

TEST_P(EnforceTest, KeepsTheLoginItemInLineWithThePreference)
{
    const auto& c = GetParam();
    if (c.preference)
        platform::defaults().setBool("launchAtLogin", *c.preference);
    service.registered = c.registered;
    LoginItem::enforcePreference();
    const std::string text = log();
    if (c.logLine.empty())
        EXPECT_EQ(text.find("login item"), std::string::npos) << text;
    else
        EXPECT_NE(text.find(" " + c.logLine + "\n"), std::string::npos) << text;
    EXPECT_EQ(service.calls, c.calls);
    EXPECT_FALSE(platform::defaults().object("launchAtLogin").has_value() != c.preference.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnforceTest,
    ::testing::Values(EnforceCase{"WantedAndRegistered", true, true, "", {}},
                      EnforceCase{"UnwantedAndRegistered", false, true, "login item enforced to false", {"unregister"}},
                      EnforceCase{
                          "MissingAndRegistered", std::nullopt, true, "login item enforced to false", {"unregister"}},
                      EnforceCase{"MissingAndNotRegistered", std::nullopt, false, "", {}},
                      EnforceCase{"WantedAndNotRegistered", true, false, "login item enforced to true", {"register"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The reading side of the Desktop Entry rules, as a desktop's autostart does it: the string escapes of
// the value first, then the quoting of Exec= arguments, then "%%".
std::vector<std::string> execArguments(const std::string& value)
{
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            unescaped += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (quoted) {
            if (c == '\\' && i + 1 < unescaped.size() &&
                std::string_view("\"`$\\").find(unescaped[i + 1]) != std::string_view::npos)
                current += unescaped[++i];
            else if (c == '"')
                quoted = false;
            else
                current += c;
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == ' ') {
            if (any)
                args.push_back(current);
            current.clear();
            any = false;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            current += unescaped[++i];
            any = true;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        args.push_back(current);
    for (auto& arg : args) { // "%%" inside quotes is a literal "%" as well
        std::string out;
        for (std::size_t i = 0; i < arg.size(); ++i) {
            out += arg[i];
            if (arg[i] == '%' && i + 1 < arg.size() && arg[i + 1] == '%')
                ++i;
        }
        arg = out;
    }
    return args;
}

std::string read(const fs::path& file)
{
    std::ifstream in(file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string execLine(const std::string& content)
{
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Exec=", 0) == 0)
            return line.substr(5);
    return {};
}

TEST(XdgLoginServiceTest, WritesAPrivateDesktopEntryWhoseExecLineRoundTripsAnAwkwardPath)
{
    test::TempFolder folder;
    const fs::path autostart = folder.path() / "config" / "autostart";
    const std::vector<std::string> programs = {
        "/opt/My Apps/orvane",
        "/home/o'brien/\"quoted\" dir/orvane",
        "/tmp/$HOME/`id`/back\\slash/100%/orvane",
    };
    for (const auto& program : programs) {
        auto service = platform::makeXdgLoginService(autostart, program);
        EXPECT_FALSE(service->isRegistered());
        ASSERT_EQ(service->registerItem(), std::nullopt);
        EXPECT_TRUE(service->isRegistered());

        const fs::path entry = autostart / "orvane.desktop";
        const std::string content = read(entry);
        EXPECT_EQ(content.rfind("[Desktop Entry]\n", 0), 0u);
        EXPECT_NE(content.find("\nType=Application\n"), std::string::npos);
        EXPECT_NE(content.find("\nName=Orvane\n"), std::string::npos);
        EXPECT_EQ(execArguments(execLine(content)), std::vector<std::string>{program}) << execLine(content);
        struct stat st {};
        ASSERT_EQ(::stat(entry.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        ASSERT_EQ(service->unregisterItem(), std::nullopt);
        EXPECT_FALSE(fs::exists(entry));
        EXPECT_FALSE(service->isRegistered());
        EXPECT_EQ(service->unregisterItem(), std::nullopt); // nothing to remove is no failure
    }
}

TEST(XdgLoginServiceTest, HiddenOrDisabledEntryIsNotRegisteredAndRegisteringReplacesIt)
{
    test::TempFolder folder;
    const fs::path autostart = folder.path() / "autostart";
    fs::create_directories(autostart);
    auto service = platform::makeXdgLoginService(autostart, "/usr/bin/orvane");
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        std::ofstream(autostart / "orvane.desktop") << "[Desktop Entry]\nType=Application\nExec=/usr/bin/orvane\n"
                                                    << line << "\n";
        EXPECT_FALSE(service->isRegistered()) << line;
        ASSERT_EQ(service->registerItem(), std::nullopt);
        EXPECT_TRUE(service->isRegistered()) << line;
    }
}

TEST(XdgLoginServiceTest, PathsThatCannotBeWrittenFailWithAText)
{
    test::TempFolder folder;
    EXPECT_EQ(platform::desktopExecValue("/a/b\nc"), std::nullopt);
    auto relative = platform::makeXdgLoginService(folder.path(), "orvane");
    EXPECT_TRUE(relative->registerItem().has_value());
    auto newline = platform::makeXdgLoginService(folder.path(), "/a/b\nc");
    EXPECT_TRUE(newline->registerItem().has_value());
    const fs::path blocked = folder.path() / "file";
    std::ofstream(blocked) << "x";
    auto unwritable = platform::makeXdgLoginService(blocked / "autostart", "/usr/bin/orvane");
    const auto error = unwritable->registerItem();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("cannot write"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder.path() / "orvane.desktop"));
}

// An entry that is not a readable file never blocks nor fills memory: it counts as not registered, said
// once for as long as it stays, and the switch still registers, replacing whatever is at the path.
TEST(XdgLoginServiceTest, AnEntryThatCannotBeReadIsNotRegisteredAndRegisteringReplacesIt)
{
    test::TempFolder folder;
    const fs::path autostart = folder.path() / "autostart";
    const fs::path entry = autostart / "orvane.desktop";
    struct Case {
        std::string name;
        std::function<void()> plant;
        std::string reason;
        fs::path target; // what a link led to, which stays as it was
    };
    std::vector<Case> cases = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); }, "not a regular file", {}},
        {"100 MB of text",
         [&] {
             std::ofstream(entry) << "[Desktop Entry]\nType=Application\nExec=/usr/bin/orvane\n";
             fs::resize_file(entry, 100'000'000); // sparse
         },
         "larger than 65536 bytes",
         {}},
    };
    for (const auto& link : test::refusedLinks(folder.path()))
        cases.push_back({"a link to " + link.name, [&, target = link.target] { fs::create_symlink(target, entry); },
                         link.reason, link.target});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(autostart);
        fs::create_directories(autostart);
        c.plant();
        const std::string before = c.target.empty() ? "" : test::describe(c.target);
        std::vector<std::string> reports;
        auto service = platform::makeXdgLoginService(autostart, "/usr/bin/orvane",
                                                     [&](const std::string& line) { reports.push_back(line); });
        EXPECT_FALSE(service->isRegistered());
        EXPECT_FALSE(service->isRegistered()); // the settings window opened again
        EXPECT_EQ(reports, std::vector<std::string>{"autostart entry " + entry.string() + " not read: " + c.reason});
        ASSERT_EQ(service->registerItem(), std::nullopt);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry)));
        EXPECT_TRUE(service->isRegistered());
        if (!c.target.empty()) {
            EXPECT_EQ(test::describe(c.target), before);
        }
        EXPECT_EQ(reports.size(), 1u);
    }
}

// An entry kept in a dotfiles folder is read through its link and written through it; the link stays.
TEST(XdgLoginServiceTest, ALinkToTheUsersOwnEntryIsReadAndWrittenThrough)
{
    test::TempFolder folder;
    const fs::path autostart = folder.path() / "autostart";
    const fs::path dotfile = folder.path() / "dotfiles" / "orvane.desktop";
    fs::create_directories(autostart);
    fs::create_directories(dotfile.parent_path());
    std::ofstream(dotfile) << "[Desktop Entry]\nType=Application\nExec=/usr/bin/orvane\nHidden=true\n";
    fs::create_symlink(dotfile, autostart / "orvane.desktop");
    std::vector<std::string> reports;
    auto service = platform::makeXdgLoginService(autostart, "/usr/bin/orvane",
                                                 [&](const std::string& line) { reports.push_back(line); });
    EXPECT_FALSE(service->isRegistered()); // read: the entry is hidden
    ASSERT_EQ(service->registerItem(), std::nullopt);
    EXPECT_TRUE(service->isRegistered());
    EXPECT_TRUE(fs::is_symlink(autostart / "orvane.desktop"));
    EXPECT_EQ(execArguments(execLine(read(dotfile))), std::vector<std::string>{"/usr/bin/orvane"});
    EXPECT_EQ(read(dotfile).find("Hidden"), std::string::npos);
    EXPECT_TRUE(reports.empty());
}

} // namespace

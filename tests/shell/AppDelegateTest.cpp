#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "RecordingProcessLauncher.h"
#include "ScriptedHttp.h"
#include "ShellFixture.h"
#include "dictation/LocalServer.h"
#include "foundations/History.h"
#include "foundations/Prefs.h"
#include "platform/Platform.h"
#include "shell/MainMenu.h"
#include "shell/SecondCopy.h"
#include "shell/Updater.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

class AppDelegateTest : public ::testing::Test, public test::ShellFixture {
protected:
    std::ptrdiff_t indexOf(std::string_view prefix)
    {
        const auto lines = logLines();
        auto it =
            std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        return it == lines.end() ? -1 : it - lines.begin();
    }
    // Sets a file's modification time far into the past, so that any retention purges it.
    static void makeOld(const fs::path& file)
    {
        const struct timespec times[2] = {{946684800, 0}, {946684800, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
};

TEST_F(AppDelegateTest, PlainLaunchLogsLaunchLineThenReadyAndBringsUpEveryPart)
{
    AppDelegate& app = makeDelegate();
    app.applicationDidFinishLaunching();
    platform.loop().runUntilIdle();

    const auto launched = indexOf("Orvane launched version=1.2.3 os=");
    const auto ready = indexOf("ready");
    ASSERT_GE(launched, 0);
    EXPECT_GT(ready, launched);
    EXPECT_FALSE(logged("default engine: "));
    EXPECT_FALSE(logged("other dictation app running: "));
    EXPECT_FALSE(app.isSecondCopy());
    EXPECT_EQ(outboxFlushes, 1);
    EXPECT_TRUE(Updater::shared().hasController());
    ASSERT_EQ(statusItems.size(), 1u);
    EXPECT_EQ(statusItems[0]->toolTips, std::vector<std::string>{"Orvane \u2014 tap Right Alt to dictate"});
    EXPECT_EQ(statusItems[0]->menus.size(), 1u);
    EXPECT_EQ(MainMenu::installed().size(), 2u);
    // The engine choice and the clean-up's warm-up, neither waited for.
    EXPECT_EQ(utilityWork.size(), 2u);
    EXPECT_TRUE(terminations.empty());

    // The pid of this copy is in the lock file for a second copy to name.
    std::ifstream lock(InstanceLock::defaultFile());
    std::string pid;
    lock >> pid;
    EXPECT_EQ(pid, "4242");
}

TEST_F(AppDelegateTest, MissingVersionLogsZeroAndOtherDictationAppsAreNamedLast)
{
    platform.workspace().version = "";
    platform.workspace().running = {{77, "com.voiceink.app", "VoiceInk"}, {78, "io.scribe.Scribe", "Scribe"}};
    makeDelegate().applicationDidFinishLaunching();
    EXPECT_GE(indexOf("Orvane launched version=0 os="), 0);
    const auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "other dictation app running: Scribe, VoiceInk");
}

TEST_F(AppDelegateTest, SecondCopyStepsAsideWithoutFlushingOrRotatingAndQuitsFourSecondsLater)
{
    AppDelegate& first = makeDelegate();
    first.applicationDidFinishLaunching();
    platform.loop().runUntilIdle();
    ASSERT_EQ(outboxFlushes, 1);

    // A log past the rotation size: the first copy would rotate it at its next launch.
    Log::queue().sync([] {});
    const fs::path logFile = Log::directory() / "orvane.log";
    {
        std::ofstream grow(logFile, std::ios::app);
        grow << std::string(1'100'000, 'x') << "\n";
    }
    platform.workspace().pid = 5151;
    AppDelegate& second = makeDelegate();
    second.applicationDidFinishLaunching();
    platform.loop().runUntilIdle();

    EXPECT_TRUE(second.isSecondCopy());
    EXPECT_FALSE(first.isSecondCopy());
    EXPECT_EQ(outboxFlushes, 1);
    EXPECT_EQ(statusItems.size(), 1u);
    EXPECT_EQ(utilityWork.size(), 2u); // the first copy's alone
    EXPECT_FALSE(fs::exists(Log::directory() / "orvane.1.log"));
    const auto lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ready"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Orvane launched version=", 0) == 0; }),
              2);
    const auto pidLine = indexOf("another copy of Orvane is running (pid 4242)");
    EXPECT_GT(pidLine, indexOf("ready"));
    EXPECT_EQ(lines.back().rfind("another copy of Orvane is running (pid 4242)", 0), 0u);

    platform.loop().advanceBy(3.9);
    EXPECT_TRUE(terminations.empty());
    platform.loop().advanceBy(0.1);
    EXPECT_EQ(terminations, std::vector<int>{0});
    platform.loop().advanceBy(60);
    EXPECT_EQ(terminations, std::vector<int>{0});
}

// A second copy says on standard error that it stepped aside; when it was given a self-test option, that
// the option did not run, and it ends with status 1.
TEST_F(AppDelegateTest, SecondCopySaysOnStandardErrorThatItRanNothing)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string standardError;
        int status;
    };
    const std::string stepped = "orvane: another copy is running (pid 4242)\n";
    const Case cases[] = {
        {{"/usr/bin/orvane"}, stepped, 0},
        {{"/usr/bin/orvane", "--write-icon", "icons"}, stepped + "orvane: the self-test options did not run\n", 1},
        {{"/usr/bin/orvane", "--hud-preview"}, stepped + "orvane: the self-test options did not run\n", 1},
        // Not an option: a text that only looks like one.
        {{"/usr/bin/orvane", "--write-icons"}, stepped, 0},
    };
    makeDelegate().applicationDidFinishLaunching();
    platform.loop().runUntilIdle();
    platform.workspace().pid = 5151;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        terminations.clear();
        auto env = environment();
        env.arguments = c.arguments;
        int optionRuns = 0;
        env.optionsBeforePurge = [&optionRuns](AppDelegate&) {
            ++optionRuns;
            return SelfTestOptions::Outcome::proceed;
        };
        env.optionsAfterPurge = env.optionsBeforePurge;
        testing::internal::CaptureStderr();
        AppDelegate& second = makeDelegate(std::move(env));
        second.applicationDidFinishLaunching();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(second.isSecondCopy());
        EXPECT_EQ(said, c.standardError);
        platform.loop().advanceBy(4.0);
        EXPECT_EQ(terminations, std::vector<int>{c.status});
        EXPECT_EQ(optionRuns, 0);
    }
}

TEST_F(AppDelegateTest, LockIsFreeAgainOnceTheRunningCopyIsGone)
{
    const fs::path file = platform.root() / "lock" / "orvane.lock";
    {
        auto held = InstanceLock::acquire(file, 111);
        ASSERT_TRUE(held.held());
        auto second = InstanceLock::acquire(file, 222);
        EXPECT_FALSE(second.held());
        EXPECT_EQ(second.holder(), 111);
    }
    auto later = InstanceLock::acquire(file, 333);
    EXPECT_TRUE(later.held());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A link planted at the lock file is not followed: this copy starts as the only one, and says why.
TEST_F(AppDelegateTest, ALockFileThatCannotBeOpenedIsLoggedAndStartUpGoesOn)
{
    const fs::path elsewhere = platform.root() / "elsewhere";
    {
        std::ofstream(elsewhere) << "untouched";
    }
    fs::create_directories(InstanceLock::defaultFile().parent_path());
    fs::create_symlink(elsewhere, InstanceLock::defaultFile());
    AppDelegate& app = makeDelegate();
    app.applicationDidFinishLaunching();
    platform.loop().runUntilIdle();
    EXPECT_GT(indexOf("cannot take the lock: orvane.lock is a symbolic link"), indexOf("Orvane launched version="));
    EXPECT_GE(indexOf("ready"), 0);
    EXPECT_FALSE(app.isSecondCopy());
    std::ifstream kept(elsewhere);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "untouched");
}

// The launch-time engine choice: what the server serves, what is stored, and what the user did meanwhile.
struct EngineCase {
    const char* name;
    std::optional<bool> chosen;        // "dictationEngineChosen" before launch
    std::optional<std::string> stored; // "dictationEngine" before launch
    std::optional<std::string> served; // what the server serves (none: no answer)
    bool userChoosesMeanwhile;         // the user picks an engine while the server is asked
    bool asksServer;
    std::optional<std::string> expected; // "dictationEngine" afterwards
    std::optional<std::string> logLine;
    // An engine stored by an option during start-up, while the server is asked.
    std::optional<std::string> storedMeanwhile = std::nullopt;
};

class EngineChoiceTest : public AppDelegateTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(EngineChoiceTest, FollowsTheServerUntilTheUserHasChosen)
{
    const EngineCase& c = GetParam();
    auto& defaults = platform::defaults();
    if (c.chosen)
        defaults.setBool("dictationEngineChosen", *c.chosen);
    if (c.stored)
        defaults.setString("dictationEngine", *c.stored);
    served = c.served;

    auto env = environment();
    // As the option "--server-dictate-test" stores its engine: during start-up, before the choice's thread
    // has begun.
    env.optionsBeforePurge = [&](AppDelegate&) {
        if (c.storedMeanwhile)
            defaults.setString("dictationEngine", *c.storedMeanwhile);
        return SelfTestOptions::Outcome::proceed;
    };
    makeDelegate(std::move(env)).applicationDidFinishLaunching();
    platform.loop().runUntilIdle();
    ASSERT_EQ(utilityWork.size(), 2u);
    runUtilityWork();
    if (c.userChoosesMeanwhile) {
        defaults.setBool("dictationEngineChosen", true);
        defaults.setString("dictationEngine", "apple-on-device");
    }
    platform.loop().runUntilIdle();

    EXPECT_EQ(!servedTimeouts.empty(), c.asksServer);
    if (c.asksServer) {
        EXPECT_EQ(servedTimeouts, std::vector<double>{2.0});
    }
    EXPECT_EQ(defaults.string("dictationEngine"), c.expected);
    if (c.logLine) {
        EXPECT_TRUE(logged(*c.logLine)) << *c.logLine;
        EXPECT_GT(indexOf(*c.logLine), indexOf("ready"));
    } else {
        EXPECT_FALSE(logged("default engine: "));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineChoiceTest,
    ::testing::Values(
        EngineCase{.name = "ChosenNeverAsksTheServer",
                   .chosen = true,
                   .stored = "server-transcription",
                   .served = "mlx-community/whisper-large-v3-turbo",
                   .userChoosesMeanwhile = false,
                   .asksServer = false,
                   .expected = "server-transcription",
                   .logLine = std::nullopt},
        EngineCase{.name = "ServedCatalogueModelSwitchesToTheServer",
                   .chosen = std::nullopt,
                   .stored = std::nullopt,
                   .served = "mlx-community/whisper-large-v3-turbo",
                   .userChoosesMeanwhile = false,
                   .asksServer = true,
                   .expected = "server-transcription",
                   .logLine = "default engine: server-transcription (served=mlx-community/whisper-large-v3-turbo)"},
        EngineCase{.name = "NoServerAndNothingStoredWritesNothing",
                   .chosen = std::nullopt,
                   .stored = std::nullopt,
                   .served = std::nullopt,
                   .userChoosesMeanwhile = false,
                   .asksServer = true,
                   .expected = std::nullopt,
                   .logLine = std::nullopt},
        EngineCase{.name = "NoServerReturnsToOnDevice",
                   .chosen = false,
                   .stored = "server-transcription",
                   .served = std::nullopt,
                   .userChoosesMeanwhile = false,
                   .asksServer = true,
                   .expected = "apple-on-device",
                   .logLine = "default engine: apple-on-device (served=none)"},
        EngineCase{.name = "UnknownServedModelKeepsOnDevice",
                   .chosen = std::nullopt,
                   .stored = "apple-on-device",
                   .served = "someone/unknown-model",
                   .userChoosesMeanwhile = false,
                   .asksServer = true,
                   .expected = "apple-on-device",
                   .logLine = std::nullopt},
        EngineCase{.name = "ChoiceMadeMeanwhileIsKept",
                   .chosen = std::nullopt,
                   .stored = std::nullopt,
                   .served = "mlx-community/whisper-large-v3-turbo",
                   .userChoosesMeanwhile = true,
                   .asksServer = true,
                   .expected = "apple-on-device",
                   .logLine = std::nullopt},
        EngineCase{.name = "EngineStoredMeanwhileIsKept",
                   .chosen = false,
                   .stored = "some-other-engine",
                   .served = std::nullopt,
                   .userChoosesMeanwhile = false,
                   .asksServer = true,
                   .expected = "server-transcription",
                   .logLine = std::nullopt,
                   .storedMeanwhile = "server-transcription"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDelegateTest, PurgeRunsBetweenTheTwoHalvesOfTheOptions)
{
    platform::defaults().setInteger("historyRetentionDays", 3);
    History::append("an old dictation", 1, 0.1, "apple-on-device");
    const auto dayFiles = [] {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(History::directory()))
            files.push_back(e.path());
        return files;
    };
    ASSERT_EQ(dayFiles().size(), 1u);
    makeOld(dayFiles()[0]);

    std::vector<std::string> seen;
    auto env = environment();
    env.optionsBeforePurge = [&](AppDelegate&) {
        seen.push_back("before: " + std::to_string(dayFiles().size()) + (logged("ready") ? " after ready" : ""));
        return SelfTestOptions::Outcome::proceed;
    };
    env.optionsAfterPurge = [&](AppDelegate&) {
        seen.push_back("after: " + std::to_string(dayFiles().size()));
        return SelfTestOptions::Outcome::proceed;
    };
    makeDelegate(std::move(env)).applicationDidFinishLaunching();
    EXPECT_EQ(seen, (std::vector<std::string>{"before: 1 after ready", "after: 0"}));
}

TEST_F(AppDelegateTest, AnOptionThatEndsStartUpBeforeThePurgeKeepsTheHistory)
{
    platform::defaults().setInteger("historyRetentionDays", 3);
    History::append("an old dictation", 1, 0.1, "apple-on-device");
    const fs::path file = fs::directory_iterator(History::directory())->path();
    makeOld(file);
    bool afterRan = false;
    auto env = environment();
    env.optionsBeforePurge = [](AppDelegate&) { return SelfTestOptions::Outcome::end; };
    env.optionsAfterPurge = [&](AppDelegate&) {
        afterRan = true;
        return SelfTestOptions::Outcome::proceed;
    };
    makeDelegate(std::move(env)).applicationDidFinishLaunching();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(afterRan);
}

// Preferences whose write failed (a full disk) get their last try at quit.
class SynchronizeCountingDefaults final : public platform::Defaults {
public:
    std::optional<Value> object(std::string_view key) const override { return m_values->object(key); }
    void set(std::string_view key, Value value) override { m_values->set(key, std::move(value)); }
    void remove(std::string_view key) override { m_values->remove(key); }
    void synchronize() override { ++synchronized; }
    int synchronized = 0;

private:
    std::shared_ptr<platform::Defaults> m_values = platform::makeMemoryDefaults();
};

// Quit also gives back the audio service's echo canceller: the process ends without destructors.
TEST_F(AppDelegateTest, QuitStopsTheLaunchedServerOnceAndSynchronizesThePreferences)
{
    auto& audio = static_cast<test::ScriptedAudio&>(platform::audio());
    auto defaults = std::make_shared<SynchronizeCountingDefaults>();
    platform::Services services = platform::services();
    services.defaults = defaults;
    platform::install(services);
    AppDelegate& app = makeDelegate();
    app.applicationDidFinishLaunching();
    EXPECT_EQ(defaults->synchronized, 0);
    EXPECT_EQ(audio.record().shutDowns, 0);
    app.applicationWillTerminate();
    app.applicationWillTerminate();
    EXPECT_EQ(serverStops, 1);
    EXPECT_EQ(defaults->synchronized, 1);
    EXPECT_EQ(audio.record().shutDowns, 1);
    EXPECT_TRUE(terminations.empty());
}

// Recordings an earlier run left behind are removed by the copy that runs (a second copy leaves them to
// it), and a quit aborts the dictation in flight.
TEST_F(AppDelegateTest, StartUpRemovesStaleRecordingsAndQuitAbortsTheDictationInFlight)
{
    const fs::path left = platform::paths().privateTemp() / "orvane-left-behind.wav";
    std::ofstream(left) << "RIFF";
    makeOld(left);
    AppDelegate& app = makeDelegate();
    app.applicationDidFinishLaunching();
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(logged("removed stale recordings: 1"));

    std::ofstream(left) << "RIFF";
    makeOld(left);
    platform.workspace().pid = 5151;
    AppDelegate& second = makeDelegate();
    second.applicationDidFinishLaunching();
    ASSERT_TRUE(second.isSecondCopy());
    EXPECT_TRUE(fs::exists(left));

    app.dictation()->beginRecording();
    platform.loop().runUntilIdle();
    ASSERT_EQ(app.dictation()->state(), DictationController::State::listening);
    app.applicationWillTerminate();
    EXPECT_EQ(app.dictation()->state(), DictationController::State::idle);
    EXPECT_TRUE(logged("capture aborted: Quitting"));
}

// With the real local-server client: a transcription server this process launched is stopped at quit, one
// that the user started is left alone. Nothing is sent: the HTTP client is scripted.
class QuitServerTest : public AppDelegateTest {
protected:
    QuitServerTest()
    {
        platform.services().processes = launcher;
        platform.services().http = http;
        platform.apply();
    }
    ~QuitServerTest() override
    {
        LocalServer::stopLaunchedServer();
        LocalServer::setPortForTesting("server-transcription", std::nullopt);
        LocalServer::forgetProbe("server-transcription");
        if (listener >= 0)
            ::close(listener);
    }
    // A listening socket of this user on a free loopback port, which the transcription endpoint then uses.
    int listenOnFreePort()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        const int port = ntohs(address.sin_port);
        LocalServer::setPortForTesting("server-transcription", port);
        return port;
    }
    void installServer()
    {
        const fs::path python = LocalServer::interpreter();
        fs::create_directories(python.parent_path());
        std::ofstream(python) << "#!/bin/sh\n";
        fs::permissions(python, fs::perms::owner_all);
        fs::create_directories(platform.root() / "resources");
        std::ofstream(platform.root() / "resources" / "asr-server.py") << "# stand-in\n";
    }
    void quit()
    {
        auto env = environment();
        env.stopLaunchedServer = AppDelegate::defaultEnvironment({}).stopLaunchedServer;
        AppDelegate& app = makeDelegate(std::move(env));
        app.applicationDidFinishLaunching();
        app.applicationWillTerminate();
    }

    std::shared_ptr<test::RecordingProcessLauncher> launcher = std::make_shared<test::RecordingProcessLauncher>();
    std::shared_ptr<test::ScriptedHttp> http = std::make_shared<test::ScriptedHttp>();
    int listener = -1;
};

TEST_F(QuitServerTest, ServerThisProcessLaunchedIsStopped)
{
    installServer();
    LocalServer::forgetProbe("server-transcription");
    LocalServer::startServer(25.0, "mlx-community/whisper-large-v3-turbo", [](bool) {});
    ASSERT_EQ(launcher->children().size(), 1u);

    quit();

    EXPECT_TRUE(launcher->children()[0]->terminated);
    EXPECT_TRUE(logged("asr server stopped on quit pid=" + std::to_string(launcher->children()[0]->pid())));
}

TEST_F(QuitServerTest, ServerTheUserStartedIsLeftRunning)
{
    installServer();
    const int port = listenOnFreePort();
    http->respond("http://127.0.0.1:" + std::to_string(port) + "/v1/models",
                  platform::HttpResponse{200, {}, R"({"data":[{"id":"pocketsphinx/en-us"}]})"});
    LocalServer::forgetProbe("server-transcription");
    bool answered = false;
    LocalServer::startServer(25.0, "mlx-community/whisper-large-v3-turbo", [&](bool ok) { answered = ok; });
    ASSERT_TRUE(answered);

    quit();

    EXPECT_TRUE(launcher->children().empty());
    EXPECT_FALSE(logged("asr server stopped on quit"));
}

TEST_F(AppDelegateTest, QuitMenuItemAsksTheApplicationToTerminate)
{
    AppDelegate& app = makeDelegate();
    app.applicationDidFinishLaunching();
    const Menu menu = app.rebuild();
    auto quit = std::find_if(menu.begin(), menu.end(), [](const MenuItem& m) { return m.title == "Quit Orvane"; });
    ASSERT_NE(quit, menu.end());
    statusItems[0]->perform(*quit);
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(serverStops, 0); // the quit work runs once the loop has ended
}

TEST_F(AppDelegateTest, CheckForUpdatesUsesOneControllerAndTellsTheUserAboutThePackageManager)
{
    class CountingUpdater final : public platform::Updater {
    public:
        void start() override { ++starts; }
        bool checkForUpdates() override
        {
            ++checks;
            return false;
        }
        int starts = 0;
        int checks = 0;
    };
    auto counting = std::make_shared<CountingUpdater>();
    platform.services().updater = counting;
    platform.apply();

    Updater updater;
    std::vector<std::string> told;
    updater.tellUser = [&](const std::string& text) { told.push_back(text); };
    updater.checkForUpdates();
    updater.checkForUpdates();
    EXPECT_EQ(counting->starts, 1);
    EXPECT_EQ(counting->checks, 2);
    EXPECT_EQ(told, (std::vector<std::string>(2, Updater::packageManagerNotice)));
    EXPECT_TRUE(logged("update check: updates come through the system's package manager"));
}

} // namespace

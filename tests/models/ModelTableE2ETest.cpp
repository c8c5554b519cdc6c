// A download from the browser against the real stand-in transcription server: the browser launches it
// over the real process launcher, asks it over real HTTP to install a catalogue repository, and shows its
// refusal. The server is a child process, so this test waits on real time: every wait is bounded by a
// steady-clock deadline that only turns a hang into a failure. The main loop's time stays virtual.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedSpeech.h"
#include "StandInServer.h"
#include "TestFiles.h"
#include "TestPlatform.h"
#include "dictation/LocalServer.h"
#include "foundations/Log.h"
#include "models/browser/ModelTable.h"
#include "platform/curl/CurlHttp.h"
#include "platform/posix/PosixPlatform.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

const fs::path kSourceDir = ORVANE_SOURCE_DIR;
constexpr auto kPatience = std::chrono::seconds(60);

class ModelTableE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform.services().http = platform::makeCurlHttp();
        platform.services().processes = platform::makePosixProcessLauncher();
        platform.services().speech = std::make_shared<test::ScriptedSpeech>();
        platform.apply();
        ASSERT_EQ(test::installStandInServer(platform.root(), kSourceDir), "");
        port = test::freePort();
        ASSERT_GT(port, 0);
        LocalServer::setPortForTesting("server-transcription", port);
        LocalServer::setPortForTesting("server-rewrite", test::freePort());
        LocalServer::forgetProbe("server-transcription");
        LocalServer::forgetProbe("server-rewrite");
        table = ModelTable::create(EngineRole::dictation, Binding<std::string>::to(selected),
                                   [this](const std::string& id) { chosen.push_back(id); });
    }

    void TearDown() override
    {
        if (table) {
            const auto tasks = table->tasks();
            table.reset();
            while (tasks->load() > 0)
                std::this_thread::yield();
        }
        LocalServer::stopLaunchedServer(); // never leaves a server behind, whatever failed
        for (const char* id : {"server-transcription", "server-rewrite"}) {
            LocalServer::setPortForTesting(id, std::nullopt);
            LocalServer::forgetProbe(id);
        }
        Log::queue().sync([] {});
    }

    std::string serverLog() const
    {
        return test::readFile(platform.root() / "home/.local/share/Orvane/logs/asr-server.log");
    }

    // Runs the main loop, moving virtual time by `step` each turn, until `done` holds or patience ends.
    bool driveUntil(const std::function<bool()>& done, double step)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            platform.loop().advanceBy(step);
            std::this_thread::yield();
        }
        return done();
    }

    test::TestPlatform platform;
    int port = 0;
    std::string selected = "apple-on-device";
    std::vector<std::string> chosen;
    std::shared_ptr<ModelTable> table;
};

TEST_F(ModelTableE2ETest, ACatalogueRepositoryIsRefusedWithTheServersWordsAndNothingIsActivated)
{
    const std::string repo = "mlx-community/whisper-large-v3-turbo";
    table->appeared();
    ASSERT_TRUE(driveUntil([&] { return table->state().liveStatus.count("server-transcription") > 0; }, 0));
    EXPECT_EQ(table->state().liveStatus.at("server-transcription"), EngineStatus::installable); // not started yet

    table->download("whisper-large-v3-turbo");
    platform.loop().runUntilIdle(); // the start: the launch, then a poll every 0.5 s of virtual time
    const std::string listening = "listening on http://127.0.0.1:" + std::to_string(port);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (serverLog().find(listening) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_NE(serverLog().find(listening), std::string::npos) << serverLog();
    ASSERT_TRUE(driveUntil([&] { return !table->state().busy; }, 0.5)) << serverLog();

    const ModelTable::State& state = table->state();
    const EngineSpec& row = *state.engine("whisper-large-v3-turbo");
    EXPECT_EQ(state.control(row), ModelTable::Control::download);
    EXPECT_EQ(state.downloadTitle(row), "RETRY DOWNLOAD");
    EXPECT_EQ(state.errorText(row), "this server runs only pocketsphinx/en-us and cannot download " + repo +
                                        ": it has no models to fetch and fetches nothing from the network");
    EXPECT_EQ(selected, "apple-on-device");
    EXPECT_TRUE(chosen.empty());
    EXPECT_NE(state.served, repo);
    EXPECT_NE(serverLog().find("ORVANE_ASR_MODEL names " + repo), std::string::npos) << serverLog();
}

} // namespace

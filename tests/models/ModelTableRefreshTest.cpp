// The browser's refresh, download and activation against a fake transcription server on 127.0.0.1, over
// the real HTTP client, with the main loop in virtual time. The table's tasks run on threads of their
// own; the tests wait for them by turns, never by the clock.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BrowserTesting.h"
#include "FakeLocalServer.h"
#include "LogSince.h"
#include "RecordingProcessLauncher.h"
#include "ScriptedSpeech.h"
#include "StandInServer.h"
#include "TestFiles.h"
#include "TestPlatform.h"
#include "Waiting.h"
#include "dictation/DictationController.h"
#include "dictation/LocalServer.h"
#include "models/browser/ModelTable.h"
#include "platform/curl/CurlHttp.h"

using namespace orvane;
using test::FakeLocalServer;
using test::waitUntil;
using Reply = FakeLocalServer::Reply;
using Phase = ModelTable::Phase;
using Control = ModelTable::Control;
namespace fs = std::filesystem;
using namespace test::browser;

namespace {

Reply install(const std::string& json)
{
    return Reply{200, json};
}

class ModelTableRefreshTest : public ::testing::Test {
protected:
    ModelTableRefreshTest()
    {
        platform.services().http = platform::makeCurlHttp();
        platform.services().processes = launcher;
        platform.services().speech = std::make_shared<test::ScriptedSpeech>();
        platform.apply();
        for (const auto& id : {transcription, std::string("server-rewrite")})
            LocalServer::forgetProbe(id);
        LocalServer::setPortForTesting(transcription, server.port());
        LocalServer::setPortForTesting("server-rewrite", test::freePort());
        server.answer("/v1/models", serving("pocketsphinx/en-us"));
        makeTable();
    }

    ~ModelTableRefreshTest() override
    {
        server.release();
        table.reset();
        EXPECT_TRUE(waitUntil([&] { return tasks->load() == 0; }));
        platform.loop().runUntilIdle();
        DictationActivity::setInFlight(false);
        LocalServer::stopLaunchedServer();
        for (const auto& id : {transcription, std::string("server-rewrite")}) {
            LocalServer::setPortForTesting(id, std::nullopt);
            LocalServer::forgetProbe(id);
        }
        Log::queue().sync([] {});
    }

    void makeTable()
    {
        table = ModelTable::create(EngineRole::dictation, Binding<std::string>::to(selected),
                                   [this](const std::string& id) { chosen.push_back(id); });
        tasks = table->tasks();
    }

    void settle() { test::browser::settle(platform.loop(), tasks); }
    // Runs the main loop until `done` holds; for work that comes from a thread the table does not count
    // (the launcher's poll).
    bool pumpUntil(const std::function<bool()>& done)
    {
        return waitUntil([&] {
            platform.loop().runUntilIdle();
            return done();
        });
    }
    void advance(double seconds)
    {
        platform.loop().advanceBy(seconds);
        settle();
    }

    // The browser on screen with the catalogue loaded and the servers probed.
    void show()
    {
        table->appeared();
        settle();
        ASSERT_EQ(table->state().engines.size(), 15u);
    }

    void installLauncher()
    {
        const fs::path python = LocalServer::interpreter();
        test::writeFile(python, "");
        fs::permissions(python, fs::perms::owner_all);
        test::writeFile(*platform::paths().resources() / "asr-server.py", "# the stand-in\n");
    }

    const EngineSpec& row(const std::string& id) const { return *table->state().engine(id); }
    Control control(const std::string& id) const { return table->state().control(row(id)); }
    std::size_t requests(const std::string& path) const { return server.requests(path).size(); }

    test::TestPlatform platform;
    std::shared_ptr<test::RecordingProcessLauncher> launcher = std::make_shared<test::RecordingProcessLauncher>();
    FakeLocalServer server;
    std::string selected = "apple-on-device";
    std::vector<std::string> chosen;
    std::shared_ptr<ModelTable> table;
    std::shared_ptr<const std::atomic<int>> tasks;
};

TEST_F(ModelTableRefreshTest, TheInstallRefreshComesEveryFifteenSecondsWhileShown)
{
    server.answer("/v1/models", serving(turboRepo));
    server.answer("/v1/install", install(R"({"state":"ready"})"));
    show();
    EXPECT_EQ(table->state().liveStatus.at(transcription), EngineStatus::installed);

    // Until the first tick nothing is known of the install interface: every repository row is installable.
    advance(14);
    EXPECT_FALSE(table->state().served);
    EXPECT_TRUE(table->state().installs.empty());
    EXPECT_EQ(table->state().status(row(turbo)), EngineStatus::installable);
    EXPECT_EQ(control(turbo), Control::download);
    EXPECT_EQ(requests("/v1/install"), 0u);

    advance(1);
    EXPECT_EQ(table->state().served, turboRepo);
    EXPECT_EQ(table->state().status(row(turbo)), EngineStatus::installed);
    EXPECT_EQ(control(turbo), Control::active);
    EXPECT_EQ(table->state().installs.at(smallEN).phase, Phase::ready);
    const auto asked = server.requests("/v1/install");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].method, "GET");
    EXPECT_EQ(asked[0].target, "/v1/install?model=" + turboRepo);

    // Hidden, the browser asks nothing; shown again it probes at once and refreshes 15 s later.
    table->disappeared();
    const std::size_t models = requests("/v1/models");
    advance(60);
    EXPECT_EQ(requests("/v1/models"), models);
    EXPECT_EQ(requests("/v1/install"), 2u);
    table->appeared();
    settle();
    EXPECT_EQ(requests("/v1/models"), models + 1); // the probe, its 30 s cache being old
    EXPECT_EQ(requests("/v1/install"), 2u);
    advance(15);
    EXPECT_EQ(requests("/v1/install"), 4u);
}

TEST_F(ModelTableRefreshTest, AServerThatStopsLeavesItsRowsInstallableAndTheirStatesKept)
{
    server.answer("/v1/models", serving(turboRepo));
    server.answer("/v1/install", install(R"({"state":"ready"})"));
    show();
    advance(15);
    ASSERT_EQ(control(turbo), Control::active);

    server.stop();
    advance(30); // the probe cache is now old
    EXPECT_EQ(table->state().liveStatus.at(transcription), EngineStatus::installable);
    EXPECT_FALSE(table->state().served);
    EXPECT_EQ(table->state().status(row(turbo)), EngineStatus::installable);
    EXPECT_EQ(table->state().installs.at(turbo).phase, Phase::ready); // kept until a later report
    EXPECT_EQ(control(turbo), Control::activate);
}

TEST_F(ModelTableRefreshTest, ANewerRefreshWinsOverAnOlderSlowOne)
{
    show();
    const std::size_t before = requests("/v1/models");
    server.queue("/v1/models", Reply{200, serving("old/model").body, "application/json", false, true});
    table->refreshInstallStates();
    ASSERT_TRUE(waitUntil([&] { return requests("/v1/models") == before + 1; }));

    // A tick that finds the slow refresh under way starts no other.
    platform.loop().advanceBy(15);
    EXPECT_EQ(requests("/v1/models"), before + 1);

    server.answer("/v1/models", serving(turboRepo));
    server.answer("/v1/install", install(R"({"state":"ready"})"));
    table->refreshInstallStates();
    ASSERT_TRUE(waitUntil([&] { return tasks->load() == 1; }));
    platform.loop().runUntilIdle();
    EXPECT_EQ(table->state().served, turboRepo);

    server.release();
    settle();
    EXPECT_EQ(table->state().served, turboRepo);
    EXPECT_EQ(table->state().installs.at(turbo).phase, Phase::ready);
}

TEST_F(ModelTableRefreshTest, AnAnswerThatComesAfterTheTableIsGoneIsDropped)
{
    show();
    server.queue("/v1/models", Reply{200, serving(turboRepo).body, "application/json", false, true});
    const std::size_t before = requests("/v1/models");
    table->refreshInstallStates();
    ASSERT_TRUE(waitUntil([&] { return requests("/v1/models") == before + 1; }));
    table.reset();
    server.release();
    ASSERT_TRUE(waitUntil([&] { return tasks->load() == 0; }));
    platform.loop().runUntilIdle(); // the answer finds nothing to merge into
    const std::size_t asked = requests("/v1/install");
    platform.loop().advanceBy(30); // and the timers went with the table
    EXPECT_EQ(requests("/v1/install"), asked);
}

TEST_F(ModelTableRefreshTest, DownloadRepliesAndWhatTheRowShowsAfterThem)
{
    struct Case {
        const char* name;
        Reply reply;      // to POST /v1/install
        Control control;  // the row's control afterwards
        std::string text; // the progress label or the download button's title
        std::optional<std::string> error;
        bool activated;
    };
    const std::string older(ModelTable::olderServerError);
    const Case cases[] = {
        {.name = "downloading",
         .reply = install(R"({"state":"downloading","bytes":42,"total":100})"),
         .control = Control::progress,
         .text = "DOWNLOADING 42%",
         .error = std::nullopt,
         .activated = false},
        {.name = "no total yet",
         .reply = install(R"({"state":"downloading","bytes":5,"total":0})"),
         .control = Control::progress,
         .text = "DOWNLOADING…",
         .error = std::nullopt,
         .activated = false},
        {.name = "bytes above total",
         .reply = install(R"({"state":"downloading","bytes":150,"total":100})"),
         .control = Control::progress,
         .text = "DOWNLOADING 100%",
         .error = std::nullopt,
         .activated = false},
        {.name = "failed with a text",
         .reply = install(R"({"state":"failed","error":"no space left on device"})"),
         .control = Control::download,
         .text = "RETRY DOWNLOAD",
         .error = "no space left on device",
         .activated = false},
        {.name = "failed without a text",
         .reply = install(R"({"state":"failed"})"),
         .control = Control::download,
         .text = "RETRY DOWNLOAD",
         .error = std::nullopt,
         .activated = false},
        {.name = "no install interface",
         .reply = Reply{404, "<html>Not Found</html>", "text/html"},
         .control = Control::download,
         .text = "RETRY DOWNLOAD",
         .error = older,
         .activated = false},
        {.name = "ready at once",
         .reply = install(R"({"state":"ready"})"),
         .control = Control::active,
         .text = "DOWNLOAD",
         .error = std::nullopt,
         .activated = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeTable();
        selected = "apple-on-device";
        chosen.clear();
        server.answer("/v1/models", serving(turboRepo));
        server.answer("/v1/install", c.reply);
        show();
        const std::size_t posts = requests("/v1/install");
        const std::size_t models = requests("/v1/models");

        table->download(turbo);
        // Asking: this row's title changes, every button is off, and nothing blocks in this turn.
        EXPECT_EQ(table->state().busy, turbo);
        EXPECT_EQ(table->state().downloadTitle(row(turbo)), "ASKING…");
        EXPECT_EQ(table->state().downloadTitle(row(smallEN)), "DOWNLOAD");
        EXPECT_FALSE(table->state().buttonsEnabled());
        table->download(smallEN);
        table->activate(smallEN);
        EXPECT_EQ(table->state().busy, turbo);
        EXPECT_EQ(requests("/v1/models"), models);

        settle();
        const auto sent = server.requests("/v1/install");
        ASSERT_GT(sent.size(), posts);
        EXPECT_EQ(sent[posts].method, "POST");
        EXPECT_EQ(sent[posts].body, R"({"model":"mlx-community\/whisper-large-v3-turbo"})");
        // After an activation the states are asked again; otherwise nothing more is asked.
        EXPECT_EQ(sent.size(), posts + (c.activated ? 3 : 1));
        EXPECT_FALSE(table->state().busy);
        EXPECT_EQ(control(turbo), c.control);
        if (c.control == Control::progress)
            EXPECT_EQ(ModelTable::progressLabel(table->state().install(row(turbo))), c.text);
        else
            EXPECT_EQ(table->state().downloadTitle(row(turbo)), c.text);
        EXPECT_EQ(table->state().errorText(row(turbo)), c.error);
        if (c.activated) {
            EXPECT_EQ(selected, transcription);
            EXPECT_EQ(chosen, std::vector<std::string>{transcription});
            EXPECT_EQ(table->state().served, turboRepo);
        } else {
            EXPECT_EQ(selected, "apple-on-device");
            EXPECT_TRUE(chosen.empty());
        }
        EXPECT_TRUE(launcher->specs().empty()); // the server answered: nothing was launched
    }
}

// Without an install state, the older-version text needs a server that named the model it serves; a
// server that answers neither question gets the row's failure text.
TEST_F(ModelTableRefreshTest, ADownloadThatGetsNoAnswerSaysSoUnderTheRow)
{
    server.answer("/v1/install", install(R"({"state":"failed","error":"first try"})"));
    show();
    advance(15);
    ASSERT_EQ(table->state().downloadTitle(row(turbo)), "RETRY DOWNLOAD");

    // The server start's fresh probe answers; then neither the install nor the model list does.
    server.queue("/v1/models", serving("pocketsphinx/en-us"));
    server.queue("/v1/models", Reply{404, "{}"});
    server.answer("/v1/install", Reply{200, "", "application/json", true});
    table->download(turbo);
    settle();
    EXPECT_EQ(table->state().downloadTitle(row(turbo)), "RETRY DOWNLOAD");
    EXPECT_EQ(table->state().errorText(row(turbo)),
              "The transcription server on port 8020 gave no install state: no answer (Empty reply from server).");
    EXPECT_FALSE(table->state().busy);

    // Garbage for the install request and for the model list alike.
    server.answer("/v1/install", install(R"({"state":"failed","error":"second try"})"));
    advance(15);
    ASSERT_EQ(table->state().errorText(row(turbo)), "second try");
    server.queue("/v1/models", serving("pocketsphinx/en-us"));
    server.answer("/v1/models", Reply{200, "\x01garbage", "application/json"});
    server.answer("/v1/install", Reply{200, "\x01garbage", "application/json"});
    LocalServer::forgetProbe(transcription);
    table->download(turbo);
    settle();
    EXPECT_EQ(table->state().errorText(row(turbo)),
              "The transcription server on port 8020 gave no install state: the reply is not JSON.");
}

// A server that cannot be started ends the download with the reason under RETRY DOWNLOAD, and in the log.
TEST_F(ModelTableRefreshTest, AServerThatCannotBeStartedSaysWhyOnTheRow)
{
    show();
    server.stop(); // and no interpreter is installed
    LocalServer::forgetProbe(transcription);
    test::LogSince log("not set up");
    table->download(turbo);
    settle();
    EXPECT_FALSE(table->state().busy);
    EXPECT_EQ(table->state().downloadTitle(row(turbo)), "RETRY DOWNLOAD");
    EXPECT_EQ(table->state().errorText(row(turbo)), "Run ./tools/setup-asr.sh once");
    EXPECT_EQ(table->state().install(row(smallEN)), nullptr);
    EXPECT_TRUE(launcher->specs().empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"model download of " + turboRepo +
                                                    " not started: Run ./tools/setup-asr.sh once"});
}

// A download whose server goes away ends as failed at the next refresh that finds no server; a state
// that is not a download under way is kept.
TEST_F(ModelTableRefreshTest, ADownloadWhoseServerStoppedEndsAsFailed)
{
    server.answer("/v1/install", install(R"({"state":"downloading","bytes":5,"total":100})"));
    show();
    table->download(turbo);
    settle();
    ASSERT_EQ(ModelTable::progressLabel(table->state().install(row(turbo))), "DOWNLOADING 5%");

    server.stop();
    test::LogSince log("stopped");
    // A request that was under way as the server stopped may still be answered: a later refresh finds it.
    for (int second = 0; second < 5 && control(turbo) == Control::progress; ++second)
        advance(1);
    EXPECT_EQ(control(turbo), Control::download);
    EXPECT_EQ(table->state().downloadTitle(row(turbo)), "RETRY DOWNLOAD");
    EXPECT_EQ(table->state().errorText(row(turbo)), "the local server stopped");
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"model download of " + turboRepo + " failed: the local server stopped"});
    const std::size_t asked = requests("/v1/install");
    advance(5); // nothing downloads any more: the one-second refresh stops asking
    EXPECT_EQ(requests("/v1/install"), asked);
}

TEST_F(ModelTableRefreshTest, ADownloadUnderWayIsFollowedEverySecondAndReadyOffersActivate)
{
    server.answer("/v1/install", install(R"({"state":"downloading","bytes":42,"total":100})"));
    show();
    table->download(turbo);
    settle();
    ASSERT_EQ(control(turbo), Control::progress);

    server.answer("/v1/install", install(R"({"state":"downloading","bytes":80,"total":100})"));
    advance(1);
    EXPECT_EQ(ModelTable::progressLabel(table->state().install(row(turbo))), "DOWNLOADING 80%");

    server.answer("/v1/install", install(R"({"state":"ready"})"));
    advance(1);
    EXPECT_EQ(control(turbo), Control::activate); // the server serves another model
    EXPECT_FALSE(table->state().busy);
    EXPECT_TRUE(chosen.empty());

    // Nothing downloads and nothing is busy: the one-second timer asks nothing more.
    const std::size_t asked = requests("/v1/install");
    advance(5);
    EXPECT_EQ(requests("/v1/install"), asked);
}

TEST_F(ModelTableRefreshTest, ActivationWaitsForTheDictationThenStopsTheLaunchedServerAndChoosesIt)
{
    // A server this process launched, which ends only when waited for.
    installLauncher();
    auto child = std::make_shared<test::FakeChildProcess>(5000);
    child->exitsOnTerminate = false;
    launcher->queueSpawn(child);
    server.answer("/v1/models", Reply{503, "{}"});
    std::atomic<bool> started{false};
    LocalServer::startServer(25, "mlx-community/whisper-large-v3-turbo", [&](bool ok) { started = ok; });
    server.answer("/v1/models", serving("pocketsphinx/en-us"));
    platform.loop().advanceBy(0.5);
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));

    server.answer("/v1/install", install(R"({"state":"ready"})"));
    show();
    advance(15);
    ASSERT_EQ(control(turbo), Control::activate);

    test::LogSince log("activation");
    DictationActivity::setInFlight(true);
    table->activate(turbo);
    EXPECT_EQ(table->state().activateTitle(row(turbo), DictationActivity::inFlight()), "AFTER THIS DICTATION…");
    EXPECT_FALSE(table->state().buttonsEnabled());
    for (int check = 0; check < 3; ++check) {
        advance(0.4);
        EXPECT_FALSE(child->terminated) << "stopped while a dictation was in flight";
    }
    EXPECT_EQ(table->state().busy, turbo);

    server.answer("/v1/models", serving(turboRepo)); // the restarted server serves the row's model
    DictationActivity::setInFlight(false);
    platform.loop().advanceBy(0.4);
    EXPECT_TRUE(child->terminated);
    settle();
    EXPECT_EQ(child->waits, 1); // its end was waited for before the probe
    EXPECT_FALSE(table->state().busy);
    EXPECT_EQ(selected, transcription); // the engine that serves the model, not the row's own id
    EXPECT_EQ(chosen, std::vector<std::string>{transcription});
    EXPECT_EQ(table->state().served, turboRepo);
    EXPECT_EQ(control(turbo), Control::active);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"asr server stopped to activate " + turboRepo + " pid=5000"});
}

TEST_F(ModelTableRefreshTest, AnActivationThatEndsWithAnotherModelServedSaysWhyUnderTheRow)
{
    struct Case {
        const char* name;
        bool answersAtFirst; // the server answers the fresh probe, else it is started for the row
    };
    for (const Case c :
         {Case{"answers with another model", true}, Case{"serves another model after the start", false}}) {
        SCOPED_TRACE(c.name);
        makeTable();
        chosen.clear();
        LocalServer::forgetProbe(transcription);
        server.answer("/v1/models", serving("pocketsphinx/en-us"));
        server.answer("/v1/install", install(R"({"state":"ready"})"));
        show();
        advance(15);
        ASSERT_EQ(control(turbo), Control::activate);
        if (!c.answersAtFirst) {
            installLauncher();
            server.answer("/v1/models", Reply{503, "{}"});
        }
        const std::size_t launches = launcher->specs().size();

        table->activate(turbo);
        settle();
        if (!c.answersAtFirst) {
            // Launched on the row's repository; it answers at the first poll, with its own model.
            ASSERT_EQ(launcher->specs().size(), launches + 1);
            EXPECT_EQ(launcher->specs().back().environment->at("ORVANE_ASR_MODEL"), turboRepo);
            server.answer("/v1/models", serving("pocketsphinx/en-us"));
            platform.loop().advanceBy(0.5);
            ASSERT_TRUE(pumpUntil([&] { return !table->state().busy; }));
            settle();
        }
        EXPECT_FALSE(table->state().busy);
        EXPECT_EQ(launcher->specs().size(), launches + (c.answersAtFirst ? 0 : 1));
        EXPECT_EQ(selected, "apple-on-device");
        EXPECT_TRUE(chosen.empty());
        EXPECT_NE(table->state().served, turboRepo);
        EXPECT_EQ(control(turbo), Control::activate);
        EXPECT_EQ(table->state().errorText(row(turbo)),
                  "The transcription server on port 8020 serves pocketsphinx/en-us, not this model.");
        LocalServer::stopLaunchedServer();
    }
}

TEST_F(ModelTableRefreshTest, RowClicksChooseOnlyReadyRows)
{
    server.answer("/v1/models", serving(turboRepo));
    show();
    table->pick(row("parakeet-tdt-v3")); // planned
    table->pick(row(smallEN));           // its model is not served
    EXPECT_TRUE(chosen.empty());
    table->pick(row("apple-on-device"));
    table->pick(row("apple-on-device")); // the same row again still reports
    EXPECT_EQ(chosen, (std::vector<std::string>{"apple-on-device", "apple-on-device"}));

    advance(15); // now the server is known to serve Turbo
    table->pick(row(turbo));
    EXPECT_EQ(selected, transcription);
    EXPECT_EQ(chosen.back(), transcription);
}

} // namespace

// The command-line self-test options over a delegate whose every outside operation is recorded: which
// options act, in which order, with which values, what they log and when and with which status they end
// the process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "foundations/History.h"
#include "foundations/InternetDate.h"
#include "foundations/Prefs.h"
#include "platform/Platform.h"
#include "shell/SelfTestOptions.h"

using namespace orvane;
namespace fs = std::filesystem;
using SelfTestOptions::Outcome;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A pill that notes what it is told; its panel is up between show and hide unless it is broken.
class RecordingPill final : public HUDSurface {
public:
    void show(const std::string& state, const std::optional<std::string>&) override
    {
        states.push_back(state);
        visible = !broken;
    }
    void updateSpectrum(const std::vector<float>& bands) override
    {
        frames.push_back(bands);
        frameTimes.push_back(platform::clock().now());
    }
    void hide() override
    {
        ++hides;
        visible = false;
    }

    bool broken = false;
    bool visible = false;
    std::vector<std::string> states;
    std::vector<std::vector<float>> frames;
    std::vector<double> frameTimes;
    int hides = 0;
};

class SelfTestOptionsTest : public ::testing::Test, public test::ShellFixture {
protected:
    SelfTestOptionsTest()
    {
        ops.feedbackPayload = [this](const FeedbackDraft& d, std::string_view id, std::string_view createdAt) {
            draft = d;
            FeedbackPayload payload;
            payload.id = id;
            payload.createdAt = createdAt;
            return payload;
        };
        ops.submitFeedback = [this](FeedbackPayload payload,
                                    std::function<void(FeedbackSubmitter::SubmitResult)> done) {
            calls.push_back("submit " + payload.id);
            submitted = std::move(done);
        };
        ops.showFeedback = [this](const std::optional<std::string>& text) {
            calls.push_back("feedback " + text.value_or("(none)"));
        };
        ops.showSettings = [this] {
            calls.push_back(std::string("settings expanded=") +
                            (Prefs::boolean("settingsExpanded", false) ? "true" : "false"));
        };
        ops.writeIcons = [this](const fs::path& folder) {
            calls.push_back("icons " + folder.string());
            return iconProblem;
        };
        ops.rewrite = [this](const std::string& text, const LocalServer::Endpoint& endpoint, double timeout,
                             std::function<void(LocalServer::TextResult)> done,
                             LocalServer::RejectionHandler rejected) {
            calls.push_back("rewrite " + text + " on " + std::to_string(endpoint.port) + " within " +
                            std::to_string(static_cast<int>(timeout)));
            rewritten = std::move(done);
            rejection = std::move(rejected);
        };
        ops.startServer = [this](double timeout, const std::string& model, std::function<void(bool)> done) {
            calls.push_back("start server " + model + " within " + std::to_string(static_cast<int>(timeout)));
            started = std::move(done);
        };
        ops.upload = [this](std::string audio, const LocalServer::Endpoint& endpoint,
                            std::vector<LocalServer::Attempt> attempts,
                            std::function<void(LocalServer::TextResult)> done) {
            std::string line = "upload " + audio + " to " + std::to_string(endpoint.port) + " as " + endpoint.model;
            for (const auto& attempt : attempts)
                line += std::string(" ") + attempt.path + (attempt.sendModel ? "+model" : "");
            calls.push_back(line);
            uploaded = std::move(done);
        };
        ops.isRunning = [this](std::string_view id, double maxAge) {
            calls.push_back("probe " + std::string(id) + " maxAge=" + std::to_string(static_cast<int>(maxAge)));
            return false;
        };
        ops.testUtterance = [this](AppDelegate&, double seconds) {
            std::ostringstream line;
            line << "utterance " << seconds
                 << " engine=" << platform::defaults().string("dictationEngine").value_or("-");
            calls.push_back(line.str());
        };
        ops.makePill = [this] {
            auto pill = std::make_shared<RecordingPill>();
            pill->broken = brokenPills;
            pills.push_back(pill);
            return SelfTestOptions::Pill{pill, [raw = pill.get()] { return raw->visible; }};
        };
    }

    // Start-up as the program runs it, with these arguments after the program.
    AppDelegate& launch(std::vector<std::string> options)
    {
        auto env = environment();
        env.arguments.insert(env.arguments.end(), options.begin(), options.end());
        env.optionsBeforePurge = [this](AppDelegate& d) {
            return SelfTestOptions::runBeforePurge(d.environment().arguments, d, ops);
        };
        env.optionsAfterPurge = [this](AppDelegate& d) {
            return SelfTestOptions::runAfterPurge(d.environment().arguments, d, ops);
        };
        AppDelegate& app = makeDelegate(std::move(env));
        app.applicationDidFinishLaunching();
        return app;
    }

    // The log from "ready" on, without the pill's own lines.
    std::vector<std::string> linesAfterReady()
    {
        std::vector<std::string> out;
        bool ready = false;
        for (const auto& line : logLines()) {
            if (ready && line.rfind("hud ", 0) != 0)
                out.push_back(line);
            ready = ready || line == "ready";
        }
        return out;
    }

    SelfTestOptions::Operations ops;
    std::vector<std::string> calls;
    std::optional<FeedbackDraft> draft;
    std::function<void(FeedbackSubmitter::SubmitResult)> submitted;
    std::function<void(LocalServer::TextResult)> rewritten;
    LocalServer::RejectionHandler rejection;
    std::function<void(bool)> started;
    std::function<void(LocalServer::TextResult)> uploaded;
    std::optional<std::string> iconProblem;
    bool brokenPills = false;
    std::vector<std::shared_ptr<RecordingPill>> pills;
};

struct ParsingCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> calls;
};

class SelfTestOptionsParsing : public SelfTestOptionsTest, public ::testing::WithParamInterface<ParsingCase> {};

TEST_P(SelfTestOptionsParsing, ActsOnExactOptionsInTheirOrderWithTheNextArgumentAsValue)
{
    launch(GetParam().options);
    platform.loop().runUntilIdle();
    EXPECT_EQ(calls, GetParam().calls);
    EXPECT_THAT(terminations, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelfTestOptionsParsing,
    ::testing::Values(
        ParsingCase{"NoOptions", {}, {}},
        ParsingCase{"OnlyTheWholeArgumentCounts",
                    {"--Settings", "--settings=1", "-settings", "--settings ", "settings", "--feedbacks"},
                    {}},
        ParsingCase{"TheValueIsTheNextArgumentEvenWhenItIsAnOption",
                    {"--feedback-voice", "--feedback"},
                    {"feedback --feedback", "feedback (none)"}},
        ParsingCase{"AValuedOptionLastDoesNothing", {"--settings", "--feedback-voice"}, {"settings expanded=false"}},
        ParsingCase{"TheFirstOccurrenceGivesTheValue",
                    {"--dictate-test", "2", "--dictate-test", "5"},
                    {"utterance 2 engine=-"}},
        ParsingCase{
            "EvaluatedInTheFixedOrderWhateverTheArgumentOrder",
            {"--dictate-test", "1", "--rewrite-test", "hello", "--feedback", "--settings"},
            {"feedback (none)", "settings expanded=false", "rewrite hello on 8021 within 8", "utterance 1 engine=-"}},
        ParsingCase{"SettingsMoreStoresTheExpansionAndOpensOnce",
                    {"--settings", "--settings-more"},
                    {"settings expanded=true"}},
        ParsingCase{"SecondsThatDoNotParseDoNothing", {"--server-dictate-test", "three", "--dictate-test", "3s"}, {}},
        ParsingCase{"ServerDictateTestStoresTheEngineProbesAfreshAndDictates",
                    {"--server-dictate-test", "+2.5e0"},
                    {"probe server-transcription maxAge=0", "utterance 2.5 engine=server-transcription"}},
        ParsingCase{"TranscribeFileStartsTheServerFirst",
                    {"--transcribe-file", "/nowhere.wav"},
                    {"start server mlx-community/whisper-large-v3-turbo within 25"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelfTestOptionsSeconds, ParsesTheStandardFormsOfTheWholeTextOnly)
{
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    for (const Case& c :
         {Case{"3", 3.0}, Case{"+3", 3.0}, Case{"-1.5", -1.5}, Case{"2.5e1", 25.0}, Case{".5", 0.5}, Case{"0", 0.0},
          Case{"", std::nullopt}, Case{"+", std::nullopt}, Case{"+-3", std::nullopt}, Case{" 3", std::nullopt},
          Case{"3 ", std::nullopt}, Case{"3,5", std::nullopt}, Case{"3s", std::nullopt}, Case{"three", std::nullopt}}) {
        EXPECT_EQ(SelfTestOptions::parseSeconds(c.text), c.seconds) << '"' << c.text << '"';
    }
    // Not a number of seconds a dictation can last, but a number: the test dictation refuses it itself.
    EXPECT_TRUE(std::isinf(SelfTestOptions::parseSeconds("inf").value_or(0)));
    EXPECT_TRUE(std::isnan(SelfTestOptions::parseSeconds("nan").value_or(0)));
}

TEST_F(SelfTestOptionsTest, WriteIconEndsAtOnceBeforeThePurgeAndNothingAfterItRuns)
{
    platform::defaults().setInteger("historyRetentionDays", 1);
    History::append("an old dictation", 1, 0.1, "apple-on-device");
    const fs::path dayFile = fs::directory_iterator(History::directory())->path();
    const struct timespec old[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dayFile.c_str(), old, 0), 0);
    platform.workspace().running = {{77, "io.scribe.Scribe", "Scribe"}};

    launch({"--hud-selftest", "--settings", "--write-icon", "icons", "--feedback"});
    EXPECT_EQ(calls, (std::vector<std::string>{"feedback (none)", "icons icons"}));
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(linesAfterReady(), std::vector<std::string>{"iconset written to icons"});
    EXPECT_TRUE(fs::exists(dayFile));
    EXPECT_TRUE(pills.empty());
}

TEST_F(SelfTestOptionsTest, AFailedIconWriteSaysWhyInTheLogAndOnStandardOutputAndEndsWithStatusOne)
{
    iconProblem = "cannot create the icon folder /x/y: Permission denied";
    ::testing::internal::CaptureStdout();
    launch({"--write-icon", "/x/y"});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "orvane: iconset failed: cannot create the icon folder /x/y: Permission denied\n");
    EXPECT_EQ(linesAfterReady(),
              std::vector<std::string>{"iconset failed: cannot create the icon folder /x/y: Permission denied"});
    EXPECT_EQ(terminations, std::vector<int>{1});
}

TEST_F(SelfTestOptionsTest, HudSelfTestLogsFiveCyclesEndsHalfASecondLaterAndSkipsThePreviewAndTheLastLine)
{
    platform.workspace().running = {{77, "io.scribe.Scribe", "Scribe"}};
    AppDelegate& app = launch({"--hud-preview", "--hud-selftest"});
    ASSERT_EQ(pills.size(), 1u);
    EXPECT_EQ(pills[0]->states, std::vector<std::string>(5, "Listening"));
    EXPECT_EQ(pills[0]->frames, std::vector<std::vector<float>>(5, std::vector<float>(28, 0.6f)));
    EXPECT_EQ(pills[0]->hides, 5);
    EXPECT_EQ(linesAfterReady(), (std::vector<std::string>{
                                     "selftest cycle=0 shown=true hiddenAfterHide=true",
                                     "selftest cycle=1 shown=true hiddenAfterHide=true",
                                     "selftest cycle=2 shown=true hiddenAfterHide=true",
                                     "selftest cycle=3 shown=true hiddenAfterHide=true",
                                     "selftest cycle=4 shown=true hiddenAfterHide=true",
                                 }));
    platform.loop().advanceBy(0.49);
    EXPECT_THAT(terminations, IsEmpty());
    platform.loop().advanceBy(0.01);
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(app.hudPreview(), nullptr);
}

TEST_F(SelfTestOptionsTest, APillThatNeverShowsIsReportedAndEndsWithStatusOne)
{
    brokenPills = true;
    launch({"--hud-selftest"});
    EXPECT_EQ(linesAfterReady().front(), "selftest cycle=0 shown=false hiddenAfterHide=true");
    platform.loop().advanceBy(0.5);
    EXPECT_EQ(terminations, std::vector<int>{1});
}

TEST_F(SelfTestOptionsTest, HudPreviewShowsAnEmptyMeterThenTwoMovingPeaksAndEndsAfterEightSeconds)
{
    platform.workspace().running = {{77, "io.scribe.Scribe", "Scribe"}};
    const double start = platform::clock().now();
    AppDelegate& app = launch({"--hud-preview"});
    ASSERT_EQ(pills.size(), 1u);
    RecordingPill& pill = *pills[0];
    EXPECT_EQ(app.hudPreview(), &pill);
    EXPECT_EQ(pill.states, std::vector<std::string>{"Listening\u2026"});
    EXPECT_EQ(linesAfterReady(), std::vector<std::string>{"other dictation app running: Scribe"});

    platform.loop().advanceBy(2.8);
    ASSERT_EQ(pill.frames.size(), 41u);
    for (std::size_t i = 0; i < pill.frames.size(); ++i) {
        EXPECT_NEAR(pill.frameTimes[i] - start, 0.07 * static_cast<double>(i), 1e-9) << i;
        EXPECT_EQ(pill.frames[i], SelfTestOptions::previewFrame(static_cast<int>(i)));
    }
    EXPECT_EQ(pill.frames[7], std::vector<float>(28, 0.0f));
    // Frame 8: t = 8, c1 = 0.28 + 0.09 sin 4.4, c2 = 0.6 + 0.07 cos 3.2, a = 0.45 + 0.42 |sin 4.8|.
    const double c1 = 0.28 + 0.09 * std::sin(4.4), a = 0.45 + 0.42 * std::abs(std::sin(4.8));
    const double c2 = 0.6 + 0.07 * std::cos(3.2);
    const auto band = [&](double x) {
        return std::min(1.0,
                        a * (std::exp(-std::pow((x - c1) / 0.16, 2)) + 0.72 * std::exp(-std::pow((x - c2) / 0.13, 2))));
    };
    EXPECT_FLOAT_EQ(pill.frames[8][0], static_cast<float>(band(0.0)));
    EXPECT_FLOAT_EQ(pill.frames[8][27], static_cast<float>(band(1.0)));
    EXPECT_NE(pill.frames[8], pill.frames[9]);

    platform.loop().advanceBy(8.0 - 2.8 - 0.01);
    EXPECT_EQ(pill.hides, 0);
    EXPECT_THAT(terminations, IsEmpty());
    platform.loop().advanceBy(0.01);
    EXPECT_EQ(pill.hides, 1);
    EXPECT_EQ(terminations, std::vector<int>{0});
}

TEST_F(SelfTestOptionsTest, FeedbackTestSubmitsTheFixedReportAndEndsAfterTheReply)
{
    launch({"--feedback-test"});
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->kind, FeedbackKind::idea);
    EXPECT_EQ(draft->message, "client path smoke test from --feedback-test");
    EXPECT_EQ(draft->email, "");
    EXPECT_TRUE(draft->includeLogs && draft->includeTranscript && draft->includeSystemInfo);
    ASSERT_EQ(calls.size(), 1u);
    const std::string id = calls[0].substr(std::string("submit ").size());
    EXPECT_TRUE(FeedbackSubmitter::isUUIDShaped(id)) << id;

    submitted(std::string("SERVER-ID"));
    EXPECT_EQ(logLines().back(), "feedback-test ok id=SERVER-ID");
    platform.loop().advanceBy(0.39);
    EXPECT_THAT(terminations, IsEmpty());
    platform.loop().advanceBy(0.01);
    EXPECT_EQ(terminations, std::vector<int>{0});
}

TEST_F(SelfTestOptionsTest, AFailedFeedbackTestSaysWhyAndEndsWithStatusOne)
{
    launch({"--feedback-test"});
    ::testing::internal::CaptureStdout();
    submitted(FeedbackSubmitter::SubmitResult::failure({FeedbackSubmitter::FeedbackError::rejected(500)}));
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string line = "feedback-test failed: The server refused the report (HTTP 500).";
    EXPECT_EQ(logLines().back(), line);
    EXPECT_EQ(out, "orvane: " + line + "\n");
    platform.loop().advanceBy(0.4);
    EXPECT_EQ(terminations, std::vector<int>{1});
}

TEST_F(SelfTestOptionsTest, RewriteTestReportsTheRewriteARejectionAndAnErrorAfterHoppingToTheMainLoop)
{
    struct Case {
        const char* name;
        std::optional<std::string> rejected;
        LocalServer::TextResult result;
        std::string line;
        int status;
    };
    const std::vector<Case> cases = {
        {"accepted", std::nullopt, std::string("Hello, world."), "rewrite-test ok: Hello, world.", 0},
        {"rejected", std::string("rewrite rejected 300/11 chars: Sure! Here"), std::string("hello world"),
         "rewrite-test failed: rewrite rejected 300/11 chars: Sure! Here", 1},
        {"no server", std::nullopt, LocalServer::TextResult::failure(LocalServer::ServerError::notRunning()),
         "rewrite-test failed: the local server is not running", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        terminations.clear();
        launch({"--rewrite-test", "hello world"});
        // The reply arrives on the network client's thread.
        std::thread([&] {
            if (c.rejected)
                rejection(*c.rejected);
            rewritten(c.result);
        }).join();
        EXPECT_NE(logLines().back(), c.line);
        platform.loop().runUntilIdle();
        EXPECT_EQ(logLines().back(), c.line);
        platform.loop().advanceBy(0.4);
        EXPECT_EQ(terminations, std::vector<int>{c.status});
        delegates.clear();
    }
}

TEST_F(SelfTestOptionsTest, TranscribeFileUploadsTheFileThroughTheFourAttemptsWhateverTheStartReported)
{
    const fs::path file = platform.root() / "speech.wav";
    std::ofstream(file) << "RIFF-bytes";
    const fs::path link = platform.root() / "link.wav";
    fs::create_symlink(file, link);
    for (const fs::path& path : {file, link}) {
        SCOPED_TRACE(path);
        calls.clear();
        terminations.clear();
        launch({"--transcribe-file", path.string()});
        started(false);
        EXPECT_EQ(calls.size(), 1u); // the file is read on the main loop, after the start's completion
        platform.loop().runUntilIdle();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], "upload RIFF-bytes to 8020 as mlx-community/whisper-large-v3-turbo "
                            "/v1/audio/transcriptions+model /v1/audio/transcriptions /inference+model /inference");
        std::thread([&] { uploaded(std::string("hello there")); }).join();
        platform.loop().runUntilIdle();
        EXPECT_EQ(logLines().back(), "transcribe-file ok: hello there");
        platform.loop().advanceBy(0.4);
        EXPECT_EQ(terminations, std::vector<int>{0});
        delegates.clear();
    }
}

TEST_F(SelfTestOptionsTest, TranscribeFileReportsTheUploadsError)
{
    const fs::path file = platform.root() / "speech.wav";
    std::ofstream(file) << "RIFF";
    launch({"--transcribe-file", file.string()});
    started(true);
    platform.loop().runUntilIdle();
    uploaded(LocalServer::TextResult::failure(LocalServer::ServerError::badResponse(404)));
    platform.loop().runUntilIdle();
    EXPECT_EQ(logLines().back(), "transcribe-file failed: the local server rejected the request");
    platform.loop().advanceBy(0.4);
    EXPECT_EQ(terminations, std::vector<int>{1});
}

// Only a regular file is read: a FIFO or a device would never end, a folder is not a recording.
TEST_F(SelfTestOptionsTest, TranscribeFileRefusesWhatIsNotARegularFileOfAtMost64MiB)
{
    const fs::path root = platform.root();
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", root / "zero.wav");
    {
        std::ofstream large(root / "large.wav");
    }
    fs::resize_file(root / "large.wav", (std::uintmax_t{64} << 20) + 1); // sparse
    const std::pair<fs::path, std::string> cases[] = {
        {root / "missing.wav", "No such file or directory"},
        {root / "fifo", "not a regular file"},
        {root / "zero.wav", "not a regular file"},
        {fs::path("/dev/zero"), "not a regular file"},
        {root, "not a regular file"},
        {root / "large.wav", "larger than 67108864 bytes"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        calls.clear();
        terminations.clear();
        launch({"--transcribe-file", path.string()});
        ::testing::internal::CaptureStdout();
        started(true);
        platform.loop().runUntilIdle();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(calls.size(), 1u); // nothing uploaded
        EXPECT_EQ(logLines().back(), "transcribe-file failed: the local server answered -1");
        // The file's reason is said where the caller reads too, before the outcome.
        EXPECT_EQ(out, "orvane: transcribe-file cannot read " + path.string() + ": " + reason +
                           "\norvane: transcribe-file failed: the local server answered -1\n");
        platform.loop().advanceBy(0.4);
        EXPECT_EQ(terminations, std::vector<int>{1});
        delegates.clear();
    }
}

} // namespace

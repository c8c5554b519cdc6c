#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "ControllerHarness.h"
#include "dictation/DictationController.h"
#include "foundations/Log.h"
#include "platform/Text.h"

using namespace orvane;
using test::RecordingHUD;
using State = DictationController::State;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class DictationControllerTest : public ::testing::Test, protected test::ControllerHarness {
protected:
    DictationControllerTest()
    {
        collaborators.deliver = [this](const DictationController::Delivery& d) { delivered.push_back(d); };
        collaborators.isServerRunning = [this](std::string_view, double) { return serverRunning; };
        collaborators.isServerInstalled = [] { return true; };
        collaborators.startServer = [this](double, const std::string&, std::function<void(bool)> done) {
            ++serverStarts;
            serverStartDone = std::move(done);
        };
        collaborators.upload = [this](std::string audioBytes, const LocalServer::Endpoint&, const std::string&,
                                      const std::string&,
                                      std::function<void(Result<std::string, LocalServer::ServerError>)> done) {
            uploads.push_back(std::move(audioBytes));
            uploadDone = std::move(done);
        };
        create(collaborators);
    }

    // Starts a dictation and feeds it enough voiced audio to be delivered.
    void beginAndSpeak(int buffers = 4)
    {
        controller->beginRecording();
        run();
        ASSERT_EQ(controller->state(), State::listening);
        feedTone(buffers, 0.2f);
        run();
    }

    std::vector<json> diagnostics()
    {
        Diagnostics::queue().sync([] {});
        std::vector<json> out;
        std::ifstream in(Log::directory() / "diagnostics.jsonl");
        for (std::string line; std::getline(in, line);)
            out.push_back(json::parse(line));
        return out;
    }
    DictationController::Collaborators collaborators = DictationController::defaultCollaborators();
    std::vector<DictationController::Delivery> delivered;
    bool serverRunning = false;
    int serverStarts = 0;
    std::function<void(bool)> serverStartDone;
    std::vector<std::string> uploads;
    std::function<void(Result<std::string, LocalServer::ServerError>)> uploadDone;
};

} // namespace

TEST_F(DictationControllerTest, AFullDictationFromBeginToDelivery)
{
    audio->setInputFormat({44100, 2});
    beginAndSpeak(6);
    EXPECT_EQ(audio->record().taps.back().format, (platform::AudioFormat{44100, 1}));
    EXPECT_TRUE(DictationActivity::inFlight());
    EXPECT_FALSE(hud->spectra.empty());

    speech->task(0).partial("um hello wor");
    run();
    EXPECT_EQ(controller->bestHypothesis(), "um hello wor");
    controller->endRecording();
    EXPECT_EQ(controller->state(), State::transcribing);
    EXPECT_TRUE(speech->request(0).ended());
    speech->task(0).final("um hello world i think");
    run();

    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_FALSE(DictationActivity::inFlight());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].text, "Hello world I think");
    EXPECT_EQ(delivered[0].engine, "apple-on-device");
    EXPECT_EQ(delivered[0].purpose, DictationController::Purpose::insert);
    EXPECT_EQ(hud->states(), (std::vector<std::string>{"Listening", "Transcribing"}));
    EXPECT_FALSE(hud->visible);

    const auto records = diagnostics();
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(records.front()["name"], "utterance.begin");
    EXPECT_EQ(records.front()["language"], "en-US");
    json utterance;
    for (const auto& r : records)
        if (r["kind"] == "utterance")
            utterance = r;
    EXPECT_EQ(utterance["reason"], "final");
    EXPECT_EQ(utterance["buffers"], 6);
    // The statistics use the real capture rate: 6 buffers of 2048 frames at 44.1 kHz.
    EXPECT_EQ(utterance["audio_seconds_captured"], std::round(6 * 2048 / 441.0) / 100);
    EXPECT_EQ(records.back()["name"], "utterance.end");
}

TEST_F(DictationControllerTest, PermissionAndLanguageChecksFlashAndStayIdle)
{
    struct Case {
        std::function<void()> arrange;
        std::string flash;
    };
    const Case cases[] = {
        {[&] { collaborators.accessibilityTrusted = [] { return false; }; }, "Grant Accessibility to Orvane"},
        {[&] { audio->setMicrophoneAuthorization(platform::Authorization::denied); }, "Grant Microphone to Orvane"},
        {[&] { speech->setAuthorization(platform::Authorization::denied); }, "Grant Speech Recognition to Orvane"},
        {[&] { platform.services().defaults->setString("language", "xx-XX"); }, "No on-device model for this language"},
    };
    for (const auto& c : cases) {
        collaborators = DictationController::defaultCollaborators();
        collaborators.deliver = [](const DictationController::Delivery&) {};
        audio->setMicrophoneAuthorization(platform::Authorization::authorized);
        speech->setAuthorization(platform::Authorization::authorized);
        platform.services().defaults->remove("language");
        c.arrange();
        auto hudOwner = std::make_unique<RecordingHUD>();
        auto* h = hudOwner.get();
        auto ctl = DictationController::create(std::move(hudOwner), collaborators);
        ctl->beginRecording();
        run();
        EXPECT_EQ(ctl->state(), State::idle) << c.flash;
        EXPECT_EQ(h->states(), std::vector<std::string>{c.flash});
        EXPECT_EQ(audio->record().enginesMade, 0) << c.flash;
        advance(2.5);
        EXPECT_FALSE(h->visible) << c.flash;
    }
    EXPECT_EQ(speech->authorizationRequests(), 1);
}

TEST_F(DictationControllerTest, AnUndecidedMicrophoneIsAskedFor)
{
    audio->setMicrophoneAuthorization(platform::Authorization::notDetermined);
    controller->beginRecording();
    EXPECT_EQ(audio->record().accessRequests, 1);
    EXPECT_EQ(hud->states(), std::vector<std::string>{"Grant Microphone to Orvane"});
}

TEST_F(DictationControllerTest, EngineStartIsRetriedTwice0Point4SecondsApart)
{
    audio->failStarts(2, {"PulseAudio", 6, "Connection refused"});
    controller->beginRecording();
    EXPECT_EQ(controller->state(), State::idle);
    advance(0.39);
    EXPECT_EQ(audio->record().enginesMade, 1);
    advance(0.01);
    EXPECT_EQ(audio->record().enginesMade, 2);
    advance(0.4);
    EXPECT_EQ(audio->record().enginesMade, 3);
    EXPECT_EQ(controller->state(), State::listening);
    EXPECT_NE(log().find("engine start failed attempt=2: PulseAudio 6: Connection refused"), std::string::npos);
}

TEST_F(DictationControllerTest, ThreeFailedStartsOrAnUnusableInputAbort)
{
    for (bool unusable : {false, true}) {
        if (unusable)
            audio->setInputFormat({8000, 1});
        else
            audio->failStarts(3, {"PulseAudio", 6, "Connection refused"});
        hud->shown.clear();
        controller->beginRecording();
        advance(1.0);
        EXPECT_EQ(controller->state(), State::idle);
        EXPECT_EQ(hud->states(), std::vector<std::string>{"Microphone unavailable"}) << unusable;
        advance(3.0);
    }
}

TEST_F(DictationControllerTest, APressDuringTheRetryWaitDropsThePendingRetry)
{
    audio->failStarts(1, {"PulseAudio", 6, "Connection refused"});
    controller->beginRecording();
    const auto firstGen = controller->generation();
    controller->abort(firstGen, "Discarded");
    advance(1.0);
    EXPECT_EQ(audio->record().enginesMade, 1);
    EXPECT_EQ(controller->state(), State::idle);
}

TEST_F(DictationControllerTest, SegmentsRollOverEvery20SecondsAndJoinWithoutRepeatedWords)
{
    beginAndSpeak();
    speech->task(0).partial("the quick brown fox");
    run();
    advance(20.0);
    EXPECT_TRUE(speech->request(0).ended());
    speech->task(0).final("the quick brown fox");
    run();
    ASSERT_EQ(speech->taskCount(), 2u);
    EXPECT_EQ(controller->committedText(), "the quick brown fox");
    speech->task(1).partial("Brown fox jumps");
    run();
    EXPECT_EQ(controller->bestHypothesis(), "the quick brown fox jumps");
    controller->endRecording();
    speech->task(1).final("Brown fox jumps over");
    run();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].text, "The quick brown fox jumps over");
    const auto records = diagnostics();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                            [](const json& r) { return r["name"] == "segment.rollover" && r["chars"] == 0; }));
}

// The end of the recording comes before the rolled-over segment's final: the buffers captured since the
// rollover reach a last segment at once, and its text joins after the rolled-over one's, whichever answers
// first.
TEST_F(DictationControllerTest, AnEndDuringARolloverHearsEveryBuffer)
{
    for (const bool lastAnswersFirst : {false, true}) {
        const std::size_t first = speech->taskCount();
        beginAndSpeak(4);
        advance(20.0);
        ASSERT_TRUE(speech->request(first).ended());
        feedTone(10, 0.2f);
        run();
        controller->endRecording();
        ASSERT_EQ(speech->taskCount(), first + 2);
        EXPECT_EQ(speech->request(first).buffers().size(), 4u);
        EXPECT_EQ(speech->request(first + 1).buffers().size(), 10u);
        EXPECT_TRUE(speech->request(first + 1).ended());
        EXPECT_FALSE(speech->task(first).cancelled());

        auto& earlier = speech->task(lastAnswersFirst ? first + 1 : first);
        auto& later = speech->task(lastAnswersFirst ? first : first + 1);
        earlier.final(lastAnswersFirst ? "brown fox jumps" : "the quick brown fox");
        run();
        EXPECT_EQ(controller->state(), State::transcribing) << lastAnswersFirst;
        later.final(lastAnswersFirst ? "the quick brown fox" : "brown fox jumps");
        run();
        EXPECT_EQ(controller->state(), State::idle) << lastAnswersFirst;
        ASSERT_FALSE(delivered.empty());
        EXPECT_EQ(delivered.back().text, "The quick brown fox jumps") << lastAnswersFirst;
        advance(3.0);
    }
    EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(DictationControllerTest, AWatchdogRestartsARecognizerThatIgnoresTheRollover)
{
    beginAndSpeak();
    advance(20.0);
    advance(2.0);
    EXPECT_EQ(speech->taskCount(), 2u);
    EXPECT_TRUE(speech->task(0).cancelled());
    EXPECT_NE(log().find("rollover ignored by the recognizer; restarting the request"), std::string::npos);
}

TEST_F(DictationControllerTest, NoFinalResultCommitsTheBestGuessAfterTheFinalWait)
{
    beginAndSpeak();
    speech->task(0).partial("partial words only");
    run();
    controller->endRecording();
    advance(7.9);
    EXPECT_EQ(controller->state(), State::transcribing);
    advance(0.1);
    EXPECT_EQ(controller->state(), State::idle);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].text, "Partial words only");
    // The final arriving after the time-out belongs to another generation and is dropped.
    speech->task(0).final("partial words only and more");
    run();
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(DictationControllerTest, SegmentErrorsRestartUntilTheLimit)
{
    beginAndSpeak();
    const platform::PlatformError noSpeech{"Speech", 203, "No speech detected"};
    for (std::size_t i = 0; i < 3; ++i) {
        speech->task(i).fail(noSpeech);
        run();
    }
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_EQ(controller->segmentRestarts(), 0);
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(hud->states().back(), "Dictation failed — no speech heard");
}

namespace {

// A recogniser whose cancelled tasks still report, as some platforms' do (with a "cancelled" error):
// cancel() is recorded but not passed on.
class StillReportingSpeech final : public platform::Speech {
public:
    explicit StillReportingSpeech(std::shared_ptr<test::ScriptedSpeech> inner) : m_inner(std::move(inner)) {}
    std::shared_ptr<platform::SpeechRecognizer> recognizer(const std::string& locale) override
    {
        auto inner = m_inner->recognizer(locale);
        return inner ? std::make_shared<Recognizer>(inner) : nullptr;
    }
    std::vector<std::string> supportedLocales() override { return m_inner->supportedLocales(); }
    platform::Authorization authorizationStatus() override { return m_inner->authorizationStatus(); }
    void requestAuthorization(std::function<void(platform::Authorization)> a) override
    {
        m_inner->requestAuthorization(std::move(a));
    }

private:
    struct Task final : platform::RecognitionTask {
        void cancel() override {}
        std::shared_ptr<platform::RecognitionTask> inner;
    };
    struct Recognizer final : platform::SpeechRecognizer {
        explicit Recognizer(std::shared_ptr<platform::SpeechRecognizer> inner) : inner(std::move(inner)) {}
        std::string localeIdentifier() const override { return inner->localeIdentifier(); }
        bool supportsOnDeviceRecognition() const override { return inner->supportsOnDeviceRecognition(); }
        std::shared_ptr<platform::RecognitionRequest> makeRequest() override { return inner->makeRequest(); }
        std::shared_ptr<platform::RecognitionTask> startTask(std::shared_ptr<platform::RecognitionRequest> r,
                                                             Callback c) override
        {
            auto task = std::make_shared<Task>();
            task->inner = inner->startTask(std::move(r), std::move(c));
            return task;
        }
        std::shared_ptr<platform::SpeechRecognizer> inner;
    };
    std::shared_ptr<test::ScriptedSpeech> m_inner;
};

} // namespace

TEST_F(DictationControllerTest, ALateCallbackOfAReplacedSegmentIsIgnored)
{
    platform.services().speech = std::make_shared<StillReportingSpeech>(speech);
    platform.apply();
    beginAndSpeak();
    advance(22.0); // the rollover is ignored; the watchdog replaces segment 0 by segment 1
    ASSERT_EQ(speech->taskCount(), 2u);
    speech->task(0).fail(platform::PlatformError{"Speech", 301, "cancelled"});
    run();
    EXPECT_EQ(controller->state(), State::listening);
    EXPECT_EQ(controller->segmentRestarts(), 0);
    EXPECT_EQ(speech->taskCount(), 2u);
    // The wrapper never passed the cancels on: each task would keep its callback, and with it the
    // recogniser that keeps the task.
    speech->task(0).cancel();
    speech->task(1).cancel();
}

TEST_F(DictationControllerTest, TooFewVoicedBuffersDeliverNothing)
{
    controller->beginRecording();
    run();
    feedTone(1, 0.2f);
    feedTone(10, 0.0f);
    run();
    controller->endRecording();
    speech->task(0).final("phantom words");
    run();
    EXPECT_TRUE(delivered.empty());
    EXPECT_NE(log().find("utterance discarded: voiced buffers 1, peak rms 0.14"), std::string::npos);
}

TEST_F(DictationControllerTest, StaleCommitsAndAbortsChangeNothing)
{
    beginAndSpeak();
    const auto gen = controller->generation();
    const auto before = hud->shown.size();
    controller->commit("x", gen - 1, "final", std::nullopt);
    controller->abort(gen - 1, "Discarded");
    EXPECT_EQ(controller->state(), State::listening);
    EXPECT_EQ(hud->shown.size(), before);
    controller->beginRecording(); // a second begin while listening does nothing
    EXPECT_EQ(controller->generation(), gen);
}

TEST_F(DictationControllerTest, AKeyReleasedWhileCaptureStartsEndsTheDictationOnceItIsUp)
{
    audio->failStarts(1, {"PulseAudio", 6, "Connection refused"});
    controller->beginRecording();
    controller->endWhenReady();
    EXPECT_EQ(controller->state(), State::idle);
    advance(0.4);
    EXPECT_EQ(controller->state(), State::transcribing);
    EXPECT_EQ(hud->states(), (std::vector<std::string>{"Listening", "Transcribing"}));
}

TEST_F(DictationControllerTest, OnlyTheTranscriptionServerIdSelectsTheServer)
{
    platform.services().defaults->setString("dictationEngine", "server-rewrite");
    controller->beginRecording();
    run();
    EXPECT_EQ(serverStarts, 0);
    EXPECT_EQ(controller->state(), State::listening);
    EXPECT_EQ(speech->taskCount(), 1u);
}

TEST_F(DictationControllerTest, OneServerStartAtATime)
{
    platform.services().defaults->setString("dictationEngine", "server-transcription");
    controller->beginRecording();
    controller->beginRecording();
    EXPECT_EQ(serverStarts, 1);
    EXPECT_EQ(hud->states(), (std::vector<std::string>{"Starting the local server…", "Starting the local server…"}));
    serverRunning = true;
    serverStartDone(true);
    run();
    EXPECT_EQ(controller->state(), State::listening);
}

// Hold mode lets go of the key while the server starts: once it is up, nothing is recorded or flashed.
TEST_F(DictationControllerTest, AReleaseDuringAServerStartRecordsNothing)
{
    platform.services().defaults->setString("dictationEngine", "server-transcription");
    controller->beginRecording();
    controller->endWhenReady();
    serverRunning = true;
    serverStartDone(true);
    run();
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_EQ(audio->record().enginesMade, 0);
    EXPECT_EQ(hud->states(), std::vector<std::string>{"Starting the local server…"});
    EXPECT_FALSE(hud->visible);
    advance(3.0);
    beginAndSpeak(); // the next press records as usual
}

// A test dictation on a server that was not running begins when the server is up and ends after its seconds.
TEST_F(DictationControllerTest, ATestUtteranceWaitsForTheServerThenEndsAfterItsSeconds)
{
    platform.services().defaults->setString("dictationEngine", "server-transcription");
    controller->runTestUtterance(2.5);
    EXPECT_EQ(serverStarts, 1);
    advance(5.0);
    serverRunning = true;
    serverStartDone(true);
    run();
    ASSERT_EQ(controller->state(), State::listening);
    EXPECT_NE(log().find("test utterance started, will stop after 2s"), std::string::npos);
    feedTone(12, 0.2f);
    run();
    advance(2.4);
    EXPECT_EQ(controller->state(), State::listening);
    advance(0.1);
    EXPECT_EQ(controller->state(), State::transcribing);
    EXPECT_EQ(uploads.size(), 1u);
}

TEST_F(DictationControllerTest, AServerDictationUploadsItsRecordingAndCommitsTheAnswer)
{
    platform.services().defaults->setString("dictationEngine", "server-transcription");
    serverRunning = true;
    beginAndSpeak(12);
    controller->endRecording();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].substr(0, 4), "RIFF");
    EXPECT_EQ(controller->pendingBuffers(), 0u);
    uploadDone(std::string("server words"));
    run();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].text, "Server words");
    EXPECT_EQ(delivered[0].engine, "server-transcription");
    EXPECT_TRUE(std::filesystem::is_empty(platform.services().paths->privateTemp()));
}

TEST_F(DictationControllerTest, ASupersededServerDictationKeepsItsWords)
{
    platform.services().defaults->setString("dictationEngine", "server-transcription");
    serverRunning = true;
    beginAndSpeak(12);
    controller->endRecording();
    auto firstUpload = uploadDone;
    controller->supersede(); // the trigger pressed while the server transcribes
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_TRUE(delivered.empty());
    beginAndSpeak(12); // the next dictation records
    firstUpload(std::string("the first words"));
    run();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].text, "The first words");
    EXPECT_EQ(controller->state(), State::listening);
}

TEST_F(DictationControllerTest, ALateServerFailureFlashesNothing)
{
    platform.services().defaults->setString("dictationEngine", "server-transcription");
    serverRunning = true;
    beginAndSpeak(12);
    controller->endRecording();
    controller->abort(controller->generation(), "Discarded");
    advance(3.0);
    hud->shown.clear();
    uploadDone(Result<std::string, LocalServer::ServerError>::failure(LocalServer::ServerError::badResponse(404)));
    run();
    EXPECT_TRUE(hud->shown.empty());
    EXPECT_NE(log().find("server transcription failed: the local server rejected the request"), std::string::npos);
}

TEST_F(DictationControllerTest, ACurrentServerFailureCommitsAndFlashesTheServerText)
{
    platform.services().defaults->setString("dictationEngine", "server-transcription");
    serverRunning = true;
    beginAndSpeak(12);
    controller->endRecording();
    uploadDone(Result<std::string, LocalServer::ServerError>::failure(LocalServer::ServerError::badResponse(503)));
    run();
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_EQ(hud->states().back(), "the local server could not load its model");
}

// No recording outlives the process: a quit aborts the dictation in flight and deletes the recording of an
// upload still running, and a controller that goes while recording deletes its recording too.
TEST_F(DictationControllerTest, NoRecordingOutlivesAQuitOrTheController)
{
    platform.services().defaults->setString("dictationEngine", "server-transcription");
    serverRunning = true;
    const fs::path temp = platform.services().paths->privateTemp();
    enum class End { quitWhileListening, quitWhileUploading, goneWhileListening };
    for (const End end : {End::quitWhileListening, End::quitWhileUploading, End::goneWhileListening}) {
        beginAndSpeak(12);
        ASSERT_FALSE(fs::is_empty(temp));
        if (end == End::quitWhileUploading) {
            controller->endRecording();
            ASSERT_EQ(uploads.size(), 1u);
        }
        if (end == End::goneWhileListening) {
            controller.reset();
            run();
            create(collaborators);
        } else {
            controller->quit();
            EXPECT_EQ(controller->state(), State::idle);
        }
        EXPECT_TRUE(fs::is_empty(temp)) << static_cast<int>(end);
        advance(3.0);
    }
    EXPECT_NE(log().find("capture aborted: Quitting"), std::string::npos);
    EXPECT_TRUE(delivered.empty());
}

TEST_F(DictationControllerTest, AShortServerRecordingMakesNoRequest)
{
    platform.services().defaults->setString("dictationEngine", "server-transcription");
    serverRunning = true;
    controller->beginRecording();
    run();
    controller->endRecording();
    EXPECT_TRUE(uploads.empty());
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_TRUE(std::filesystem::is_empty(platform.services().paths->privateTemp()));
}

TEST_F(DictationControllerTest, StaleAudioNeverReachesALaterDictation)
{
    // A server dictation leaves buffers in the request box (it has no request).
    platform.services().defaults->setString("dictationEngine", "server-transcription");
    serverRunning = true;
    beginAndSpeak(12);
    controller->abort(controller->generation(), "Discarded");
    advance(3.0);
    platform.services().defaults->remove("dictationEngine");
    beginAndSpeak(3);
    EXPECT_EQ(speech->request(0).buffers().size(), 3u);
    EXPECT_EQ(controller->voicedBuffers(), 3);
}

TEST_F(DictationControllerTest, ARouteChangeRetapsWithTheNewFormat)
{
    beginAndSpeak();
    audio->setInputFormat({16000, 1});
    audio->postConfigurationChanged();
    run();
    EXPECT_EQ(audio->record().taps.back().format, (platform::AudioFormat{16000, 1}));
    EXPECT_DOUBLE_EQ(controller->captureRate(), 16000);
    audio->setInputFormat({8000, 1}); // unusable: the old tap stays
    audio->postConfigurationChanged();
    run();
    EXPECT_EQ(audio->record().taps.back().format, (platform::AudioFormat{16000, 1}));
    EXPECT_NE(log().find("audio route changed input="), std::string::npos);
}

TEST_F(DictationControllerTest, AutoStopEndsALongDictation)
{
    platform.services().defaults->setInteger("autoStopMinutes", 2);
    beginAndSpeak();
    advance(119.0);
    EXPECT_EQ(controller->state(), State::listening);
    advance(1.0);
    EXPECT_EQ(controller->state(), State::transcribing);
    EXPECT_NE(log().find("auto-stop: 2 minutes reached"), std::string::npos);
}

TEST(DictationControllerText, Join)
{
    struct Case {
        const char *a, *b, *expected;
    };
    const Case cases[] = {
        {"", "  hello ", "hello"},
        {"one two", "", "one two"},
        {"one", "one two", "one one two"},
        {"I said hello world.", "Hello world. Again", "I said hello world. Again"},
        {"hello world", "world. again", "hello world world. again"},
        {"a b a b", "a b a b c", "a b a b c"},
        {"the quick brown fox", "Brown fox jumps", "the quick brown fox jumps"},
        {"the cat", "cat sat", "the cat cat sat"},
        {"x y z", "y z", "x y z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictationController::join(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST(DictationControllerText, ShortReasonDescribeAndTapFormat)
{
    using E = platform::PlatformError;
    EXPECT_EQ(DictationController::shortReason(std::nullopt), "try again");
    EXPECT_EQ(DictationController::shortReason(E{"x", 203, ""}), "no speech heard");
    EXPECT_EQ(DictationController::shortReason(E{"x", 1101, ""}), "no speech heard");
    EXPECT_EQ(DictationController::shortReason(E{"x", 1107, ""}), "on-device speech is off");
    EXPECT_EQ(DictationController::shortReason(E{"x", 1110, ""}), "model still loading");
    EXPECT_EQ(DictationController::shortReason(E{"x", 42, ""}), "code 42");
    EXPECT_EQ(DictationController::describe(std::nullopt), "none");
    EXPECT_EQ(DictationController::describe(E{"Speech", 203, "No speech detected"}), "Speech 203: No speech detected");
    EXPECT_EQ(DictationController::tapFormat({48000, 2}), (platform::AudioFormat{48000, 1}));
    EXPECT_EQ(DictationController::tapFormat({16000, 1}), (platform::AudioFormat{16000, 1}));
    EXPECT_FALSE(DictationController::tapFormat({8000, 1}));
    EXPECT_FALSE(DictationController::tapFormat({48000, 0}));
}

TEST(RequestBox, KeepsTheEarliest400BuffersAndReplaysThemFirst)
{
    struct Request final : platform::RecognitionRequest {
        std::vector<const platform::AudioBuffer*> got;
        void append(const platform::AudioBufferRef& b) override { got.push_back(b.get()); }
        void endAudio() override {}
    };
    RequestBox box;
    std::vector<platform::AudioBufferRef> buffers;
    for (int i = 0; i < 402; ++i)
        buffers.push_back(std::make_shared<platform::AudioBuffer>(platform::AudioFormat{16000, 1}, 1));
    for (int i = 0; i < 401; ++i)
        box.append(buffers[i]);
    EXPECT_EQ(box.pendingCount(), 400u);
    auto request = std::make_shared<Request>();
    box.set(request);
    box.append(buffers[401]);
    ASSERT_EQ(request->got.size(), 401u);
    for (int i = 0; i < 400; ++i)
        EXPECT_EQ(request->got[i], buffers[i].get());
    EXPECT_EQ(request->got[400], buffers[401].get());
    EXPECT_EQ(box.take(), request);
    EXPECT_FALSE(box.take());
}

// The audio thread appends while set() replays the kept buffers: its buffers queue behind the replay. The
// request lets the other thread append at a chosen point of the replay and waits until it has.
TEST(RequestBox, BuffersAppendedDuringTheReplayFollowIt)
{
    struct Request final : platform::RecognitionRequest {
        std::mutex lock;
        std::vector<const platform::AudioBuffer*> got;
        std::size_t meddleAt = 0;
        std::function<void()> meddle;
        void append(const platform::AudioBufferRef& b) override
        {
            std::size_t count = 0;
            {
                std::lock_guard guard(lock);
                got.push_back(b.get());
                count = got.size();
            }
            if (count == meddleAt && meddle)
                std::exchange(meddle, nullptr)();
        }
        void endAudio() override {}
    };
    auto buffer = [] { return std::make_shared<platform::AudioBuffer>(platform::AudioFormat{16000, 1}, 1); };
    for (const std::size_t meddleAt : {1u, 2u, 50u, 399u, 400u}) {
        RequestBox box;
        std::vector<platform::AudioBufferRef> buffers;
        for (int i = 0; i < 410; ++i)
            buffers.push_back(buffer());
        for (int i = 0; i < 400; ++i)
            box.append(buffers[i]);
        auto request = std::make_shared<Request>();
        request->meddleAt = meddleAt;
        request->meddle = [&] {
            std::thread audio([&] {
                for (int i = 400; i < 410; ++i)
                    box.append(buffers[i]);
            });
            audio.join();
        };
        box.set(request);
        box.append(buffer()); // after the replay: straight to the request
        ASSERT_EQ(request->got.size(), 411u) << meddleAt;
        for (int i = 0; i < 410; ++i)
            ASSERT_EQ(request->got[i], buffers[i].get()) << "buffer " << i << ", the audio thread came at " << meddleAt;
        EXPECT_EQ(box.pendingCount(), 0u);
    }
}

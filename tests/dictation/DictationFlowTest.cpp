// Whole flows of the dictation controller driven by keys and scripted audio: the discard question and the
// held delivery, the hands-free monitor and its silence end, and the race of the local rewrite against its
// budget. Everything reaches the user's side through the real history and the real text insertion.
#include <gtest/gtest.h>

#include <cmath>

#include "ControllerHarness.h"
#include "dictation/DictationController.h"
#include "foundations/History.h"
#include "foundations/KeyBinding.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "foundations/Trigger.h"
#include "platform/Dsp.h"

using namespace orvane;
using test::RecordingHUD;
using State = DictationController::State;
using platform::KeyVerdict;
using test::ScriptedKeyboard;

namespace {

struct RewriteCall {
    std::string text;
    double timeout = 0;
    std::function<void(LocalServer::TextResult)> done;
};

class DictationFlowTest : public ::testing::Test, protected test::ControllerHarness {
protected:
    DictationFlowTest()
    {
        platform.workspace().front = platform::RunningApplication{77, "gedit", "gedit"};
        auto collaborators = DictationController::defaultCollaborators();
        collaborators.isServerRunning = [this](std::string_view id, double maxAge) {
            probes.push_back({std::string(id), maxAge});
            return id == LocalServer::rewriteEndpoint().id ? rewriteRunning : transcriptionRunning;
        };
        collaborators.startServer = [](double, const std::string&, std::function<void(bool)>) {};
        collaborators.upload = [this](std::string bytes, const LocalServer::Endpoint&, const std::string&,
                                      const std::string&, std::function<void(LocalServer::TextResult)> done) {
            uploads.push_back(std::move(bytes));
            uploadDone = std::move(done);
        };
        collaborators.rewrite = [this](const std::string& text, const LocalServer::Endpoint& endpoint, double timeout,
                                       std::function<void(LocalServer::TextResult)> done) {
            EXPECT_EQ(endpoint.id, "server-rewrite");
            rewrites.push_back({text, timeout, std::move(done)});
        };
        create(collaborators);
    }

    // The controller as the shell starts it, in a trigger mode.
    void start(const char* mode = "toggle")
    {
        platform.services().defaults->setString("triggerMode", mode);
        controller->start();
        run();
    }
    ScriptedKeyboard::Delivery press(const platform::KeyEvent& event)
    {
        auto delivery = keyboard->deliver(event);
        run();
        return delivery;
    }
    // The built-in trigger pressed and let go (right Option).
    void trigger()
    {
        keyboard->modifier(61, true);
        run();
        keyboard->modifier(61, false);
        run();
    }
    ScriptedKeyboard::Delivery escape() { return press(ScriptedKeyboard::keyDown(53)); }

    // Whole 2048-frame buffers at the input rate, to whichever engine captures now (the newest running one).
    void feed(int buffers, const std::function<float(std::size_t)>& sample)
    {
        const double rate = input.sampleRate;
        std::vector<float> samples(static_cast<std::size_t>(buffers) * 2048);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = sample(i);
        audio->feed(platform::AudioBuffer::fromChannels(rate, {std::move(samples)}));
        run();
    }
    void loud(int buffers)
    {
        const double rate = input.sampleRate;
        feed(buffers, [rate](std::size_t i) {
            return 0.2f * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(i) / rate));
        });
    }
    void quiet(int buffers, float level = 0)
    {
        feed(buffers, [level](std::size_t) { return level; });
    }
    void setInput(platform::AudioFormat format)
    {
        input = format;
        audio->setInputFormat(format);
    }

    // A finished on-device dictation by the trigger key, its text committed.
    void dictate(const std::string& text)
    {
        trigger();
        ASSERT_EQ(controller->state(), State::listening);
        loud(4);
        trigger();
        speech->lastTask().final(text);
        run();
    }
    // The recording ended by the first cancel press and its text committed behind the question.
    void holdText(const std::string& text)
    {
        trigger();
        ASSERT_EQ(controller->state(), State::listening);
        loud(4);
        escape();
        speech->lastTask().final(text);
        run();
        ASSERT_TRUE(controller->pendingText()) << text;
    }

    std::vector<std::string> pasted() const { return pasteboard->strings(); }
    std::vector<History::Utterance> history() const { return History::recentUtterances(100); }
    std::size_t countLogged(const std::string& line)
    {
        const std::string text = log();
        std::size_t count = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++count;
        return count;
    }

    platform::AudioFormat input{48000, 2};
    bool transcriptionRunning = false;
    bool rewriteRunning = false;
    std::vector<std::pair<std::string, double>> probes;
    std::vector<std::string> uploads;
    std::function<void(LocalServer::TextResult)> uploadDone;
    std::vector<RewriteCall> rewrites;
};

const std::string kEscapeQuestion = "Return continue   Esc cancel";

} // namespace

// ---- The discard question ----

TEST_F(DictationFlowTest, TheFirstCancelEndsTheRecordingAndTheHeldTextIsPastedAfterTenSeconds)
{
    start();
    trigger();
    loud(4);
    EXPECT_EQ(escape().verdict, KeyVerdict::swallow);
    EXPECT_EQ(controller->state(), State::transcribing);
    EXPECT_TRUE(controller->cancelArmed());
    EXPECT_EQ(hud->last().state, "Discard?");
    EXPECT_EQ(hud->last().question, kEscapeQuestion);
    EXPECT_TRUE(logged("cancel key escape: armed to discard while listening"));

    speech->lastTask().final("hello there");
    run();
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_EQ(controller->pendingText(), "Hello there");
    EXPECT_EQ(hud->last().state, "Discard?");
    EXPECT_TRUE(hud->visible);
    EXPECT_TRUE(logged("commit held 11 chars: waiting out the escape confirmation"));
    // Return is taken from the other applications only while the question is open.
    EXPECT_TRUE(std::any_of(keyboard->swallowable.begin(), keyboard->swallowable.end(),
                            [](const platform::KeyChord& c) { return c.keyCode == 36; }));

    advance(9.9);
    EXPECT_TRUE(pasted().empty());
    EXPECT_TRUE(history().empty());
    advance(0.1);
    EXPECT_EQ(pasted(), std::vector<std::string>{"Hello there"});
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history()[0].text, "Hello there");
    EXPECT_FALSE(controller->cancelArmed());
    EXPECT_FALSE(hud->visible);
    EXPECT_TRUE(logged("cancel window closed: keeping the utterance"));
    EXPECT_FALSE(std::any_of(keyboard->swallowable.begin(), keyboard->swallowable.end(),
                             [](const platform::KeyChord& c) { return c.keyCode == 36; }));
}

TEST_F(DictationFlowTest, ADoublePressCountsOnceAndASecondPressDiscards)
{
    start();
    trigger();
    loud(4);
    escape();
    advance(0.1);
    escape(); // within 0.15 s of the first: ignored, and the stamp stays at the first press
    EXPECT_TRUE(controller->cancelArmed());
    EXPECT_EQ(controller->state(), State::transcribing);
    speech->lastTask().final("secret words");
    run();
    ASSERT_EQ(controller->pendingText(), "Secret words");

    advance(0.1); // 0.2 s after the first accepted press
    escape();
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_FALSE(controller->cancelArmed());
    EXPECT_FALSE(controller->pendingText());
    EXPECT_EQ(hud->last().state, "Discarded");
    EXPECT_FALSE(hud->last().question);
    EXPECT_TRUE(logged("cancel key pressed twice: discarding the utterance"));
    EXPECT_TRUE(logged("capture aborted: Discarded"));
    advance(12.0);
    EXPECT_TRUE(pasted().empty());
    EXPECT_TRUE(history().empty());
    EXPECT_FALSE(hud->visible);
}

TEST_F(DictationFlowTest, TheTriggerAtTheQuestion)
{
    start();
    // Nothing held yet: the question closes, "Listening" shows, and the commit delivers.
    trigger();
    loud(4);
    escape();
    trigger();
    EXPECT_EQ(controller->state(), State::transcribing);
    EXPECT_FALSE(controller->cancelArmed());
    EXPECT_EQ(hud->last().state, "Listening");
    EXPECT_FALSE(hud->last().question);
    EXPECT_TRUE(logged("cancel disarmed by the trigger key; keeping the recording"));
    speech->lastTask().final("kept words");
    run();
    EXPECT_EQ(pasted(), std::vector<std::string>{"Kept words"});

    // A text held: the trigger delivers it and starts nothing.
    advance(3.0);
    holdText("held words");
    trigger();
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_EQ(pasted(), (std::vector<std::string>{"Kept words", "Held words"}));
    EXPECT_EQ(history().size(), 2u);
    EXPECT_TRUE(logged("cancel disarmed by the trigger key; inserting the held text"));
    EXPECT_FALSE(hud->visible);
}

TEST_F(DictationFlowTest, ATranscriptionLongerThanTheWindowIsHeldInAFreshWindow)
{
    platform.services().defaults->setString("dictationEngine", "server-transcription");
    transcriptionRunning = true;
    start();
    trigger();
    loud(12);
    escape();
    ASSERT_EQ(uploads.size(), 1u);
    advance(10.5); // the window ends with nothing held: the question stays open
    EXPECT_TRUE(controller->cancelArmed());
    EXPECT_EQ(controller->state(), State::transcribing);
    uploadDone(std::string("late words"));
    run();
    EXPECT_EQ(controller->pendingText(), "Late words");
    advance(9.9);
    EXPECT_TRUE(pasted().empty());
    advance(0.1);
    EXPECT_EQ(pasted(), std::vector<std::string>{"Late words"});
}

TEST_F(DictationFlowTest, ReturnContinuesWithTheHeldTextInFront)
{
    start();
    // Silence after Return: the held text alone is pasted, with 0 seconds in the history.
    holdText("first part");
    EXPECT_EQ(press(ScriptedKeyboard::keyDown(36)).verdict, KeyVerdict::swallow);
    EXPECT_TRUE(logged("return while the confirmation is open: continuing the recording"));
    ASSERT_EQ(controller->state(), State::listening);
    EXPECT_FALSE(controller->pendingText());
    quiet(10);
    trigger();
    speech->lastTask().final("");
    run();
    EXPECT_EQ(pasted(), std::vector<std::string>{"First part"});
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history()[0].text, "First part");
    EXPECT_EQ(history()[0].audioSeconds, 0);
    EXPECT_TRUE(logged("continued recording heard nothing new; inserting the 10 held chars"));

    // New words after Return (keypad Enter this time) are joined after the held text, in one entry.
    advance(3.0);
    holdText("i went home");
    press(ScriptedKeyboard::keyDown(76));
    loud(4);
    trigger();
    speech->lastTask().final("then i slept");
    run();
    EXPECT_EQ(pasted().back(), "I went home then I slept");
    ASSERT_EQ(history().size(), 2u);
    EXPECT_EQ(history()[0].text, "I went home then I slept");
}

TEST_F(DictationFlowTest, TheCancelKeyInAContinuedDictationAsksAgain)
{
    start();
    for (const bool speaks : {true, false}) {
        pasteboard->writes.clear();
        holdText("first part");
        press(ScriptedKeyboard::keyDown(36));
        ASSERT_EQ(controller->state(), State::listening);
        if (speaks)
            loud(4);
        else
            quiet(4);
        advance(0.2);
        EXPECT_EQ(escape().verdict, KeyVerdict::swallow) << speaks;
        EXPECT_TRUE(controller->cancelArmed()) << speaks;
        EXPECT_EQ(hud->last().state, "Discard?");
        speech->lastTask().final(speaks ? "more words" : "");
        run();
        // The held text is not pasted without the question: it waits, joined or alone.
        EXPECT_EQ(controller->pendingText(), speaks ? "First part more words" : "First part") << speaks;
        EXPECT_TRUE(pasted().empty()) << speaks;
        if (speaks) {
            advance(10.0);
            EXPECT_EQ(pasted(), std::vector<std::string>{"First part more words"});
        } else {
            advance(0.2);
            escape(); // and it can still be discarded
            advance(12.0);
            EXPECT_TRUE(pasted().empty());
        }
        advance(3.0);
    }
    EXPECT_EQ(history().size(), 1u);
}

// The recorded trigger supersedes a server dictation whose discard question is open: the late answer is
// held behind the question in a fresh window, as a current one would be.
TEST_F(DictationFlowTest, ASupersededAnswerWaitsBehindTheQuestionItWasAskedUnder)
{
    platform.services().defaults->setString("dictationEngine", "server-transcription");
    transcriptionRunning = true;
    const std::uint64_t optionCommand = ModifierFlag::option | ModifierFlag::command;
    Prefs::setBinding(KeyBinding(49, optionCommand), "customTriggerKey");
    start();
    for (const bool discard : {false, true}) {
        pasteboard->writes.clear();
        trigger();
        loud(12);
        escape();
        ASSERT_TRUE(controller->cancelArmed());
        press(ScriptedKeyboard::keyDown(49, optionCommand));
        ASSERT_EQ(controller->state(), State::idle);
        advance(3.0);
        uploadDone(std::string("late words"));
        run();
        EXPECT_EQ(controller->pendingText(), "Late words") << discard;
        EXPECT_EQ(hud->last().state, "Discard?");
        EXPECT_EQ(hud->last().question, kEscapeQuestion);
        if (discard) {
            escape();
            advance(12.0);
            EXPECT_TRUE(pasted().empty());
        } else {
            advance(9.9);
            EXPECT_TRUE(pasted().empty());
            advance(0.1);
            EXPECT_EQ(pasted(), std::vector<std::string>{"Late words"});
        }
        advance(3.0);
    }
    EXPECT_EQ(history().size(), 1u);
}

// A server dictation superseded in hold mode: its late answer goes out with the focus anchor of its own
// target, and the dictation that replaced it keeps its own.
TEST_F(DictationFlowTest, ASupersededAnswerKeepsItsOwnTargetAndFocus)
{
    platform.services().defaults->setString("dictationEngine", "server-transcription");
    transcriptionRunning = true;
    const platform::RunningApplication gedit{77, "gedit", "gedit"}, kate{88, "kate", "kate"};
    platform.workspace().running = {gedit, kate};
    accessibility->focused = {{77, "gedit-text"}, {88, "kate-text"}};
    start("hold");
    keyboard->modifier(61, true);
    run();
    loud(12);
    keyboard->modifier(61, false);
    run();
    ASSERT_EQ(uploads.size(), 1u);
    auto firstAnswer = uploadDone;

    platform.workspace().front = kate;
    keyboard->modifier(61, true); // supersedes the first and records the second, for kate
    run();
    ASSERT_EQ(controller->state(), State::listening);
    loud(12);
    firstAnswer(std::string("first words"));
    run();
    advance(0.1);
    EXPECT_EQ(pasted(), std::vector<std::string>{"First words"});
    EXPECT_TRUE(accessibility->focusRequests.empty()); // its anchor is gedit's, and kate is in front

    keyboard->modifier(61, false);
    run();
    ASSERT_EQ(uploads.size(), 2u);
    uploadDone(std::string("second words"));
    run();
    advance(0.1);
    EXPECT_EQ(pasted(), (std::vector<std::string>{"First words", "Second words"}));
    EXPECT_EQ(accessibility->focusRequests,
              (std::vector<test::ScriptedAccessibility::FocusRequest>{{88, "kate-text"}}));
}

TEST_F(DictationFlowTest, TheQuestionShowsTheGlyphOfTheCancelKey)
{
    struct Case {
        CancelKey key;
        platform::KeyEvent press;
        const char* question;
    };
    const Case cases[] = {
        {CancelKey::escape, ScriptedKeyboard::keyDown(53), "Return continue   Esc cancel"},
        {CancelKey::controlPeriod, ScriptedKeyboard::keyDown(47, ModifierFlag::control),
         "Return continue   Ctrl+. cancel"},
        {CancelKey::controlSlash, ScriptedKeyboard::keyDown(44, ModifierFlag::control),
         "Return continue   Ctrl+/ cancel"},
    };
    start();
    for (const auto& c : cases) {
        CancelKeyStore::setCurrent(c.key);
        trigger();
        press(c.press);
        EXPECT_EQ(hud->last().state, "Discard?");
        EXPECT_EQ(hud->last().question, c.question);
        advance(0.2);
        press(c.press);
        EXPECT_EQ(controller->state(), State::idle) << c.question;
        advance(3.0);
    }
}

TEST_F(DictationFlowTest, AHeldTextIsDeliveredFirstWhenAnotherPathBeginsADictation)
{
    start();
    holdText("held words");
    controller->beginFeedbackRecording();
    EXPECT_EQ(pasted(), std::vector<std::string>{"Held words"});
    EXPECT_EQ(history().size(), 1u);
    EXPECT_EQ(controller->state(), State::listening);
    EXPECT_FALSE(controller->cancelArmed());
    EXPECT_TRUE(logged("a new dictation begins; inserting the held text first"));
}

TEST_F(DictationFlowTest, SpeechWhileTheDiscardQuestionIsOpenNeitherPastesNorStarts)
{
    start("automatic");
    holdText("held words"); // a trigger-key dictation leaves the monitor running beside it
    ASSERT_TRUE(controller->monitorRunning());
    loud(2); // an onset while the user decides
    EXPECT_TRUE(pasted().empty());
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_TRUE(controller->cancelArmed());
    EXPECT_TRUE(controller->monitorRunning());

    advance(10.0); // the window ends: the held text goes out, and speech starts the next dictation again
    EXPECT_EQ(pasted(), std::vector<std::string>{"Held words"});
    loud(2);
    EXPECT_EQ(controller->state(), State::listening);
}

TEST_F(DictationFlowTest, AFeedbackDictationThatDeliversNothingLeavesTheNextOneToBePasted)
{
    start();
    // Silence, then speech with no text: neither feedback dictation reaches a delivery.
    for (const bool speaks : {false, true}) {
        controller->beginFeedbackRecording();
        ASSERT_EQ(controller->state(), State::listening) << speaks;
        EXPECT_EQ(controller->purpose(), DictationController::Purpose::feedback);
        if (speaks)
            loud(4);
        else
            quiet(4);
        trigger();
        speech->lastTask().final(speaks ? "" : "words");
        run();
        ASSERT_EQ(controller->state(), State::idle) << speaks;
        EXPECT_EQ(controller->purpose(), DictationController::Purpose::insert) << speaks;
        advance(3.0);
    }
    dictate("pasted words");
    EXPECT_EQ(pasted(), std::vector<std::string>{"Pasted words"});
    EXPECT_FALSE(logged("feedback dictation captured"));
}

TEST(DictationControllerJoin, JoinContinued)
{
    struct Case {
        const char *held, *text, *joined;
    };
    const Case cases[] = {
        {"I went home", "Then I slept", "I went home then I slept"},
        {"Done.", "Then I slept", "Done. Then I slept"},
        {"Why?", "Because", "Why? Because"},
        {"Wait…", "Now", "Wait… Now"},
        {"call", "NASA today", "call NASA today"},
        {"so", "I'm late", "so I'm late"},
        {"so", "I think", "so I think"},
        {"so", "It works", "so it works"},
        {"ok", "A", "ok a"},
        {"ok", "I", "ok i"},
        {"", "Hello", "Hello"},
        {"Hello", "", "Hello"},
        {"über", "Ärger kommt", "über ärger kommt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictationController::joinContinued(c.held, c.text), c.joined) << c.held << " + " << c.text;
}

// ---- The hands-free monitor ----

TEST_F(DictationFlowTest, ThePrerollRingHoldsAbout0Point7Seconds)
{
    struct Case {
        double rate;
        std::size_t ring;
    };
    for (const Case c : {Case{16000, 5}, Case{48000, 16}}) {
        EXPECT_EQ(DictationController::prerollRingSize(c.rate), c.ring);
        test::TestPlatform local;
        auto localAudio = std::make_shared<test::ScriptedAudio>();
        auto localSpeech = std::make_shared<test::ScriptedSpeech>();
        localAudio->setInputFormat({c.rate, 1});
        local.services().audio = localAudio;
        local.services().speech = localSpeech;
        local.services().defaults->setString("triggerMode", "automatic");
        local.apply();
        auto ctl = DictationController::create(std::make_unique<RecordingHUD>());
        ctl->start();
        std::vector<float> samples(22 * 2048, 0.0f);
        for (std::size_t i = 20 * 2048; i < samples.size(); ++i)
            samples[i] = 0.2f * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(i) / c.rate));
        localAudio->feed(platform::AudioBuffer::fromChannels(c.rate, {std::move(samples)}));
        local.loop().runUntilIdle();
        ASSERT_EQ(ctl->state(), State::listening) << c.rate;
        // The on-device capture hears the pre-roll first, in its first recognition segment.
        EXPECT_EQ(localSpeech->request(0).buffers().size(), c.ring);
        EXPECT_TRUE(logged("hands-free pre-roll " + std::to_string(c.ring) + " buffers"));
        ctl.reset();
        local.loop().runUntilIdle();
        // The records the controller left on the queues are written into this case's folders.
        Log::queue().sync([] {});
        Diagnostics::queue().sync([] {});
    }
}

TEST_F(DictationFlowTest, TwoLoudMonitorBuffersInARowStartADictation)
{
    start("automatic");
    ASSERT_TRUE(controller->monitorRunning());
    EXPECT_TRUE(logged("hands-free monitor started"));
    for (int i = 0; i < 4; ++i) {
        loud(1);
        quiet(1);
    }
    EXPECT_EQ(controller->state(), State::idle);
    loud(2);
    EXPECT_EQ(controller->state(), State::listening);
    EXPECT_FALSE(controller->monitorRunning());
    EXPECT_TRUE(logged("hands-free monitor handed to the capture"));
}

TEST_F(DictationFlowTest, TheLaunchReadiesVoiceProcessingBeforeTheFirstDictation)
{
    struct Case {
        const char* mode;
        platform::Authorization microphone;
        int engines;    // made at launch
        bool capturing; // the monitor listens
    };
    for (const Case c : {Case{"toggle", platform::Authorization::authorized, 1, false},
                         Case{"automatic", platform::Authorization::authorized, 1, true},
                         Case{"toggle", platform::Authorization::denied, 0, false}}) {
        test::TestPlatform local;
        auto localAudio = std::make_shared<test::ScriptedAudio>();
        localAudio->setMicrophoneAuthorization(c.microphone);
        local.services().audio = localAudio;
        local.services().defaults->setString("triggerMode", c.mode);
        local.apply();
        auto ctl = DictationController::create(std::make_unique<RecordingHUD>());
        ctl->start();
        local.loop().runUntilIdle();
        // Voice processing is asked for once, by the monitor where one listens; nothing records otherwise.
        EXPECT_EQ(localAudio->record().enginesMade, c.engines) << c.mode;
        EXPECT_EQ(localAudio->record().voiceProcessingRequests, std::vector<bool>(c.engines, true)) << c.mode;
        EXPECT_EQ(localAudio->isCapturing(), c.capturing) << c.mode;
        ctl.reset();
        local.loop().runUntilIdle();
        Log::queue().sync([] {});
        Diagnostics::queue().sync([] {});
    }
}

TEST_F(DictationFlowTest, TheCaptureOfAnOnsetContinuesTheMonitorsStream)
{
    setInput({16000, 1});
    start("automatic");
    const int engines = audio->record().enginesMade;
    // Every sample tells where it stands in the input: quiet before the onset, loud from it on.
    const auto sample = [](std::size_t i) {
        const float mark = 1e-6f * static_cast<float>(i % 4096);
        return i < 10 * 2048 ? mark : ((i % 2) ? 0.1f : -0.1f) - mark;
    };
    std::vector<float> input(16 * 2048);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = sample(i);
    const auto part = [&](std::size_t from, std::size_t to) {
        return platform::AudioBuffer::fromChannels(16000, {std::vector<float>(input.begin() + static_cast<long>(from),
                                                                              input.begin() + static_cast<long>(to))});
    };
    // Two loud buffers and half of a third reach the monitor before its onset is acted on.
    audio->feed(part(0, 12 * 2048 + 1024));
    EXPECT_EQ(controller->state(), State::idle);
    run();
    ASSERT_EQ(controller->state(), State::listening);
    audio->feed(part(12 * 2048 + 1024, input.size()));
    run();

    // No engine was made or stopped for the capture: it records on the monitor's stream.
    EXPECT_EQ(audio->record().enginesMade, engines);
    EXPECT_EQ(audio->record().stops, 0);
    EXPECT_EQ(audio->record().taps.back().engine, audio->record().taps.front().engine);
    EXPECT_TRUE(logged("hands-free pre-roll 5 buffers"));
    // The recogniser hears the last five monitor buffers, then the capture's, each frame once and in order:
    // the half buffer gathered before the onset opens the capture's first buffer.
    std::vector<float> heard;
    for (const auto& buffer : speech->request(0).buffers())
        heard.insert(heard.end(), buffer->channel(0).begin(), buffer->channel(0).end());
    EXPECT_TRUE(heard == std::vector<float>(input.begin() + 7 * 2048, input.end())) << heard.size() << " frames heard";
}

TEST_F(DictationFlowTest, AnOnsetWhileTranscribingIsIgnored)
{
    start("automatic");
    trigger(); // the trigger key works as in the toggle mode; the monitor keeps running beside the capture
    ASSERT_EQ(controller->state(), State::listening);
    EXPECT_TRUE(controller->monitorRunning());
    loud(4);
    trigger();
    ASSERT_EQ(controller->state(), State::transcribing);
    loud(4); // the capture has stopped: this reaches the monitor
    EXPECT_EQ(controller->state(), State::transcribing);
    EXPECT_TRUE(controller->monitorRunning());
    speech->lastTask().final("only once");
    run();
    EXPECT_EQ(pasted(), std::vector<std::string>{"Only once"});
    EXPECT_EQ(speech->taskCount(), 1u);
}

TEST_F(DictationFlowTest, ThirtyThreeQuietBuffersEndAHandsFreeDictation)
{
    // The level of a buffer at exactly speechLevel: quiet for the silence end, voiced for the statistics.
    float atLevel = DictationController::speechLevel;
    for (int step = 0;
         step < 64 && platform::Dsp::rms(std::vector<float>(1024, atLevel)) != DictationController::speechLevel; ++step)
        atLevel = std::nextafter(atLevel, step < 32 ? 1.0f : 0.0f);
    ASSERT_EQ(platform::Dsp::rms(std::vector<float>(1024, atLevel)), DictationController::speechLevel);

    start("automatic");
    for (const float level : {0.0f, atLevel}) {
        loud(2); // the onset
        ASSERT_EQ(controller->state(), State::listening) << level;
        loud(3);
        const auto voiced = controller->voicedBuffers();
        quiet(32, level);
        EXPECT_EQ(controller->state(), State::listening) << level;
        quiet(1, level);
        EXPECT_EQ(controller->state(), State::transcribing) << level;
        EXPECT_EQ(controller->voicedBuffers() - voiced, level > 0 ? 33 : 0);
        speech->lastTask().final("");
        run();
        ASSERT_EQ(controller->state(), State::idle);
        advance(3.0);
    }
    EXPECT_EQ(countLogged("hands-free: silence, ending the utterance"), 2u);
}

TEST_F(DictationFlowTest, TheToggleAndHoldModesNeverActOnSpeechOrSilence)
{
    start("automatic");
    ASSERT_TRUE(controller->monitorRunning());
    for (const char* mode : {"toggle", "hold"}) {
        // The mode changes without the notification, so the monitor still runs.
        platform.services().defaults->setString("triggerMode", mode);
        loud(4);
        EXPECT_EQ(controller->state(), State::idle) << mode;
        keyboard->modifier(61, true);
        run();
        ASSERT_EQ(controller->state(), State::listening) << mode;
        loud(3);
        quiet(40);
        EXPECT_EQ(controller->state(), State::listening) << mode;
        controller->endRecording();
        controller->supersede();
        keyboard->modifier(61, false);
        run();
        advance(3.0);
    }
    EXPECT_FALSE(logged("hands-free: silence"));
}

TEST_F(DictationFlowTest, ThePrerollGoesIntoTheServerRecording)
{
    setInput({16000, 1});
    platform.services().defaults->setString("dictationEngine", "server-transcription");
    transcriptionRunning = true;
    start("automatic");
    quiet(10);
    loud(2);
    ASSERT_EQ(controller->state(), State::listening);
    EXPECT_TRUE(logged("hands-free pre-roll 5 buffers"));
    loud(12);
    quiet(11); // 11 quiet buffers at 16 kHz end the dictation
    ASSERT_EQ(controller->state(), State::transcribing);
    ASSERT_EQ(uploads.size(), 1u);
    // The recording holds more than the 23 captured buffers (16-bit samples at 16 kHz): the pre-roll
    // came first.
    EXPECT_GT(uploads[0].size(), 44u + 2u * 2048u * 25u);
    uploadDone(std::string("spoken hands free"));
    run();
    EXPECT_EQ(pasted(), std::vector<std::string>{"Spoken hands free"});
}

TEST_F(DictationFlowTest, TheMonitorListensAgainAfterAHandsFreeDictation)
{
    struct Round {
        int quietBefore;
        std::size_t preroll; // buffers the capture hears before its own
        const char* words;
    };
    start("automatic");
    for (const Round r : {Round{20, 16, "first words"}, Round{3, 5, "second words"}}) {
        quiet(r.quietBefore);
        loud(2);
        ASSERT_EQ(controller->state(), State::listening) << r.words;
        // Each capture hears only the pre-roll of the onset that started it, from a ring that started empty.
        EXPECT_EQ(speech->request(speech->requestCount() - 1).buffers().size(), r.preroll) << r.words;
        loud(4);
        quiet(33);
        ASSERT_EQ(controller->state(), State::transcribing) << r.words;
        speech->lastTask().final(r.words);
        run();
        EXPECT_EQ(controller->state(), State::idle);
        EXPECT_TRUE(controller->monitorRunning()) << r.words;
    }
    EXPECT_EQ(pasted(), (std::vector<std::string>{"First words", "Second words"}));
    EXPECT_EQ(countLogged("hands-free monitor started"), 3u);
}

TEST_F(DictationFlowTest, AnOnsetWhoseDictationCannotStartLeavesNoPreroll)
{
    start("automatic");
    accessibility->trusted = false;
    quiet(5);
    loud(2);
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_EQ(hud->last().state, "Grant Accessibility to Orvane");
    EXPECT_FALSE(controller->monitorRunning());
    advance(2.5); // the monitor listens again once the flash is over
    EXPECT_TRUE(controller->monitorRunning());

    accessibility->trusted = true;
    trigger();
    ASSERT_EQ(controller->state(), State::listening);
    EXPECT_TRUE(speech->request(0).buffers().empty());
    EXPECT_FALSE(logged("hands-free pre-roll"));
}

TEST_F(DictationFlowTest, AudioMissingAgainstTheClockIsLoggedOncePerDictation)
{
    start();
    const double bufferSeconds = 2048 / input.sampleRate;
    // Buffers as a sound server hands them out: each one when its audio has passed.
    const auto inStep = [&](int buffers) {
        for (int i = 0; i < buffers; ++i) {
            advance(bufferSeconds);
            loud(1);
        }
    };
    for (int round = 0; round < 2; ++round) {
        trigger();
        ASSERT_EQ(controller->state(), State::listening);
        inStep(30);
        // Half a second that comes late, in one burst, is not lost.
        advance(0.5);
        loud(12);
        inStep(30);
        EXPECT_EQ(countLogged("capture lost audio: "), static_cast<std::size_t>(round)) << round;
        // Half a second that never comes is, once the capture has stayed that far behind for a second.
        advance(0.5);
        inStep(20);
        EXPECT_EQ(countLogged("capture lost audio: "), static_cast<std::size_t>(round)) << round;
        inStep(10);
        EXPECT_EQ(countLogged("capture lost audio: "), static_cast<std::size_t>(round + 1)) << round;
        // A second loss in the same dictation is not logged again.
        advance(0.5);
        inStep(40);
        EXPECT_EQ(countLogged("capture lost audio: "), static_cast<std::size_t>(round + 1)) << round;
        trigger();
        speech->lastTask().final("words");
        run();
        ASSERT_EQ(controller->state(), State::idle);
        advance(3.0);
    }
}

// A sound card whose clock runs 0.1 % slow against the system's falls 0.3 s behind in five minutes without
// losing anything: only what goes missing within a minute counts.
TEST_F(DictationFlowTest, ClockDriftOverALongDictationIsNoLostAudio)
{
    start();
    const double bufferSeconds = 2048 / input.sampleRate;
    trigger();
    ASSERT_EQ(controller->state(), State::listening);
    for (double heard = 0; heard < 300; heard += bufferSeconds) {
        advance(bufferSeconds * 1.001);
        loud(1);
    }
    EXPECT_EQ(countLogged("capture lost audio: "), 0u);
    // Half a second that never comes is still found.
    advance(0.5);
    for (int i = 0; i < 40; ++i) {
        advance(bufferSeconds);
        loud(1);
    }
    EXPECT_EQ(countLogged("capture lost audio: "), 1u);
}

// ---- The rewrite race ----

TEST_F(DictationFlowTest, TheRewriteRacesItsBudget)
{
    struct Case {
        std::optional<std::int64_t> budgetMS;
        double deadline;
        double timeout;
        const char* line;
    };
    const Case cases[] = {
        {std::nullopt, 0.9, 2.9, "rewrite requested budget=0.9s"},
        {400, 0.9, 2.9, "rewrite requested budget=0.9s"},
        {1500, 1.5, 3.5, "rewrite requested budget=1.5s"},
        {0, 0.9, 2.9, "rewrite requested budget=0.9s"},
    };
    platform.services().defaults->setString("rewriteEngine", "server-rewrite");
    rewriteRunning = true;
    for (const auto& c : cases) {
        if (c.budgetMS)
            platform.services().defaults->setInteger("rewriteBudgetMS", *c.budgetMS);
        // An empty clipboard: nothing is put back after the paste, so every write is an insertion.
        pasteboard->items.clear();
        pasteboard->writes.clear();
        rewrites.clear();
        controller->insert("hello there", std::nullopt, std::nullopt);
        ASSERT_EQ(rewrites.size(), 1u);
        EXPECT_DOUBLE_EQ(rewrites[0].timeout, c.timeout);
        EXPECT_EQ(probes.back(), (std::pair<std::string, double>{"server-rewrite", 30.0}));
        EXPECT_TRUE(logged(c.line)) << c.line;
        advance(c.deadline - 0.01);
        EXPECT_TRUE(pasted().empty()) << c.deadline;
        advance(0.01);
        EXPECT_EQ(pasted(), std::vector<std::string>{"hello there"}) << c.deadline;
        advance(0.05); // an answer 50 ms after the deadline is dropped
        rewrites[0].done(std::string("Hello there, friend."));
        advance(2.0);
        EXPECT_EQ(pasted(), std::vector<std::string>{"hello there"}) << c.deadline;
    }
}

TEST_F(DictationFlowTest, AnAcceptedRewriteIsCleanedAgainAndInsertedOnce)
{
    platform.services().defaults->setString("rewriteEngine", "server-rewrite");
    rewriteRunning = true;
    controller->insert("hello there", std::nullopt, std::nullopt);
    ASSERT_EQ(rewrites.size(), 1u);
    EXPECT_EQ(rewrites[0].text, "hello there");
    advance(0.5);
    rewrites[0].done(std::string("um hello there friend"));
    run();
    EXPECT_EQ(pasted(), std::vector<std::string>{"Hello there friend"});
    EXPECT_TRUE(logged("rewrite applied 11 -> 18 chars"));
    advance(3.0);
    EXPECT_EQ(pasted(), std::vector<std::string>{"Hello there friend"});
}

TEST_F(DictationFlowTest, AFailedRewriteInsertsTheTextAtOnce)
{
    platform.services().defaults->setString("rewriteEngine", "server-rewrite");
    rewriteRunning = true;
    controller->insert("hello there", std::nullopt, std::nullopt);
    rewrites[0].done(LocalServer::TextResult::failure(LocalServer::ServerError::badResponse(503)));
    run();
    EXPECT_EQ(pasted(), std::vector<std::string>{"hello there"});
    EXPECT_TRUE(logged("rewrite failed: the local server could not load its model"));
    advance(3.0);
    EXPECT_EQ(pasted(), std::vector<std::string>{"hello there"});
}

TEST_F(DictationFlowTest, NoRewriteIsAskedForWithoutARunningRewriteServer)
{
    struct Case {
        std::optional<std::string> engine;
        bool running;
    };
    const Case cases[] = {
        {std::nullopt, true},           // the default "rules-only"
        {"rules-only", true},           // stored
        {"server-transcription", true}, // a server, but not one that rewrites
        {"server-rewrite", false},      // not answering
    };
    for (const auto& c : cases) {
        if (c.engine)
            platform.services().defaults->setString("rewriteEngine", *c.engine);
        rewriteRunning = c.running;
        pasteboard->items.clear();
        pasteboard->writes.clear();
        controller->insert("as it is", std::nullopt, std::nullopt);
        EXPECT_EQ(pasted(), std::vector<std::string>{"as it is"}) << c.engine.value_or("default");
        advance(2.0);
    }
    EXPECT_TRUE(rewrites.empty());
}

TEST_F(DictationFlowTest, ADictationIsRecordedBeforeItsRewriteAndPastedAfter)
{
    platform.services().defaults->setString("rewriteEngine", "server-rewrite");
    rewriteRunning = true;
    start();
    dictate("um hello world");
    ASSERT_EQ(rewrites.size(), 1u);
    EXPECT_EQ(rewrites[0].text, "Hello world");
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history()[0].text, "Hello world");
    rewrites[0].done(std::string("Hello, world!"));
    run();
    EXPECT_EQ(pasted(), std::vector<std::string>{"Hello, world!"});
}

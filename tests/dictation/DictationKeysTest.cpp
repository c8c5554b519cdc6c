// The key tap's dispatch as a decision table, and a dictation from the trigger key to the history and the
// paste.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "ControllerHarness.h"
#include "dictation/DictationController.h"
#include "foundations/History.h"
#include "foundations/KeyBinding.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "foundations/Trigger.h"

using namespace orvane;
using State = DictationController::State;
using platform::KeyVerdict;
using test::ScriptedKeyboard;

namespace {

using test::RecordingHUD;

class DictationKeysTest : public ::testing::Test, protected test::ControllerHarness {
protected:
    DictationKeysTest()
    {
        auto collaborators = DictationController::defaultCollaborators();
        collaborators.showFeedback = [this](const std::optional<std::string>& text) { feedback.push_back(text); };
        create(collaborators);
        controller->start();
    }

    // Hands one event to the tap and runs what it queued.
    ScriptedKeyboard::Delivery press(const platform::KeyEvent& event)
    {
        auto delivery = keyboard->deliver(event);
        platform.loop().runUntilIdle();
        return delivery;
    }
    void speak()
    {
        feedTone(4, 0.2f);
        run();
    }

    std::vector<std::optional<std::string>> feedback;
};

constexpr std::uint64_t kOption = ModifierFlag::option;

} // namespace

TEST_F(DictationKeysTest, TheTapIsInstalledOnceTrustedAndRecheckedEveryTwoSeconds)
{
    EXPECT_TRUE(keyboard->isInstalled());
    EXPECT_NE(log().find("hotkey installed trigger=rightOption"), std::string::npos);

    test::TestPlatform other;
    auto untrusted = std::make_shared<ScriptedKeyboard>();
    auto noTrust = std::make_shared<test::ScriptedAccessibility>();
    noTrust->trusted = false;
    other.services().keyboard = untrusted;
    other.services().accessibility = noTrust;
    other.services().audio = audio;
    other.apply();
    auto waiting = DictationController::create(std::make_unique<RecordingHUD>());
    waiting->start();
    EXPECT_FALSE(untrusted->isInstalled());
    other.loop().advanceBy(2.0);
    EXPECT_FALSE(untrusted->isInstalled());
    noTrust->trusted = true;
    other.loop().advanceBy(2.0);
    EXPECT_TRUE(untrusted->isInstalled());
    EXPECT_NE(log().find("waiting for Accessibility grant before installing the hotkey"), std::string::npos);
    waiting.reset();
    other.loop().runUntilIdle();
}

TEST_F(DictationKeysTest, TheBuiltInTriggerByMode)
{
    struct Step {
        std::int64_t keyCode;
        bool down;
        State after;
    };
    struct Case {
        const char* mode;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"toggle",
         {{61, true, State::listening},
          {61, false, State::listening},
          {58, true, State::listening}, // left Option: not the trigger
          {58, false, State::listening},
          {61, true, State::transcribing},
          {61, false, State::transcribing},
          {61, true, State::idle}}}, // superseded
        {"hold",
         {{61, true, State::listening},
          {61, false, State::transcribing},
          {61, true, State::listening}, // supersedes and starts again
          {61, false, State::transcribing}}},
    };
    for (const auto& c : cases) {
        platform.services().defaults->setString("triggerMode", c.mode);
        for (const auto& step : c.steps) {
            // Modifiers always reach the application.
            EXPECT_EQ(keyboard->modifier(step.keyCode, step.down).verdict, KeyVerdict::pass);
            run();
            EXPECT_EQ(controller->state(), step.after) << c.mode;
        }
        keyboard->modifier(61, false);
        run();
        controller->supersede();
        platform.loop().advanceBy(3.0);
    }
    EXPECT_NE(log().find("trigger down keycode=61 mode=hold"), std::string::npos);
}

// The modifier bits of a trigger's release stay set while the same modifier is held on the other side: the
// trigger key's own state decides whether it went down or up.
TEST_F(DictationKeysTest, TheTriggerKeyDecidesWhateverTheOtherSideHolds)
{
    struct Case {
        Trigger trigger;
        std::int64_t key;
        std::int64_t otherSide;
    };
    const Case cases[] = {
        {Trigger::rightOption, 61, 58}, {Trigger::rightCommand, 54, 55}, {Trigger::rightControl, 62, 59}};
    struct Mode {
        const char* name;
        State after[4]; // press, release, press, release
    };
    const Mode modes[] = {
        {"toggle", {State::listening, State::listening, State::transcribing, State::transcribing}},
        {"hold", {State::listening, State::transcribing, State::listening, State::transcribing}},
    };
    for (const auto& c : cases) {
        TriggerStore::setCurrent(c.trigger);
        for (const auto& mode : modes) {
            platform.services().defaults->setString("triggerMode", mode.name);
            for (const bool otherHeld : {false, true}) {
                if (otherHeld)
                    keyboard->modifier(c.otherSide, true);
                run();
                for (int i = 0; i < 4; ++i) {
                    keyboard->modifier(c.key, i % 2 == 0);
                    run();
                    EXPECT_EQ(controller->state(), mode.after[i])
                        << caseName(c.trigger) << " " << mode.name << (otherHeld ? " other side held" : "") << " step "
                        << i;
                }
                keyboard->modifier(c.otherSide, false);
                run();
                controller->supersede();
                platform.loop().advanceBy(3.0);
                ASSERT_EQ(controller->state(), State::idle);
            }
        }
    }
}

TEST_F(DictationKeysTest, KeyDownDispatch)
{
    const auto keyDown = &ScriptedKeyboard::keyDown;
    auto& defaults = *platform.services().defaults;

    // The cancel key while idle is passed on and not tested against the recorded keys.
    Prefs::setBinding(KeyBinding(53, 0), "customTriggerKey");
    EXPECT_EQ(press(keyDown(53, 0, false)).verdict, KeyVerdict::pass);
    EXPECT_EQ(controller->state(), State::idle);
    Prefs::setBinding(std::nullopt, "customTriggerKey");

    // The recorded trigger toggles, whatever the mode.
    defaults.setString("triggerMode", "hold");
    Prefs::setBinding(KeyBinding(49, ModifierFlag::option | ModifierFlag::command), "customTriggerKey");
    EXPECT_EQ(press(keyDown(49, kOption, false)).verdict, KeyVerdict::pass); // modifiers differ
    EXPECT_EQ(press(keyDown(49, kOption | ModifierFlag::command, false)).verdict, KeyVerdict::swallow);
    EXPECT_EQ(controller->state(), State::listening);

    // The cancel key while dictating: swallowed by the preference, repeats passed on. The first press ends
    // the recording and opens the discard question.
    EXPECT_EQ(press(keyDown(53, 0, false)).verdict, KeyVerdict::swallow);
    EXPECT_EQ(controller->state(), State::transcribing);
    EXPECT_TRUE(controller->cancelArmed());
    EXPECT_EQ(press(keyDown(53, 0, true)).verdict, KeyVerdict::pass);
    defaults.setBool("swallowEscapeWhileDictating", false);
    EXPECT_EQ(press(keyDown(53, 0, false)).verdict, KeyVerdict::pass); // within 0.15 s: counts once
    EXPECT_TRUE(controller->cancelArmed());
    defaults.remove("swallowEscapeWhileDictating");

    // The recorded trigger while transcribing commits what there is (nothing was heard).
    EXPECT_EQ(press(keyDown(49, kOption | ModifierFlag::command, false)).verdict, KeyVerdict::swallow);
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_FALSE(controller->cancelArmed());
    platform.loop().advanceBy(3.0);

    // Control-period as the cancel key needs the control bit.
    CancelKeyStore::setCurrent(CancelKey::controlPeriod);
    controller->beginRecording();
    platform.loop().runUntilIdle();
    EXPECT_EQ(press(keyDown(47, 0, false)).verdict, KeyVerdict::pass);
    EXPECT_EQ(press(keyDown(47, ModifierFlag::control | ModifierFlag::shift, false)).verdict, KeyVerdict::swallow);
}

TEST_F(DictationKeysTest, PasteShortcutsAndTheFeedbackKeyWaitOutThePause)
{
    const auto keyDown = &ScriptedKeyboard::keyDown;
    History::append("earlier words", 1, 1, "apple-on-device");
    const std::uint64_t controlCommand = ModifierFlag::control | ModifierFlag::command;
    EXPECT_EQ(press(keyDown(9, controlCommand | ModifierFlag::shift, false)).verdict, KeyVerdict::pass);
    EXPECT_EQ(press(keyDown(9, controlCommand, false)).verdict, KeyVerdict::swallow);
    EXPECT_EQ(pasteboard->strings(), std::vector<std::string>{"earlier words"});
    platform.loop().advanceBy(0.34); // within 0.35 s: ignored and passed on
    EXPECT_EQ(press(keyDown(9, controlCommand, false)).verdict, KeyVerdict::pass);
    platform.loop().advanceBy(0.02);
    EXPECT_EQ(press(keyDown(9, controlCommand, false)).verdict, KeyVerdict::swallow);
    EXPECT_NE(log().find("paste-last shortcut controlCommandV"), std::string::npos);
    platform.loop().advanceBy(2.0);

    PasteShortcutStore::setCurrent(PasteShortcut::disabled);
    EXPECT_EQ(press(keyDown(9, controlCommand, false)).verdict, KeyVerdict::pass);

    Prefs::setBinding(KeyBinding(3, ModifierFlag::control), "customFeedbackKey");
    EXPECT_EQ(press(keyDown(3, ModifierFlag::control, false)).verdict, KeyVerdict::swallow);
    EXPECT_EQ(controller->state(), State::listening);
    EXPECT_EQ(controller->purpose(), DictationController::Purpose::feedback);
    EXPECT_NE(log().find("feedback hotkey Ctrl+F"), std::string::npos);
}

TEST_F(DictationKeysTest, UnmatchedKeysAreNeitherLoggedNorSwallowed)
{
    for (std::int64_t code : {0, 1, 12, 36, 76})
        EXPECT_EQ(press(ScriptedKeyboard::keyDown(code, ModifierFlag::shift)).verdict, KeyVerdict::pass);
    const std::string text = log();
    EXPECT_EQ(text.find("keycode=0"), std::string::npos);
    EXPECT_EQ(text.find("keycode=12"), std::string::npos);
}

TEST_F(DictationKeysTest, SwallowableKeysFollowTheState)
{
    auto has = [&](std::int64_t code) {
        return std::any_of(keyboard->swallowable.begin(), keyboard->swallowable.end(),
                           [&](const platform::KeyChord& c) { return c.keyCode == code; });
    };
    EXPECT_FALSE(has(53));
    EXPECT_TRUE(has(9)); // the paste shortcut
    controller->beginRecording();
    platform.loop().runUntilIdle();
    EXPECT_TRUE(has(53));
    controller->supersede();
    controller->endRecording();
}

TEST_F(DictationKeysTest, TriggerSpeechTriggerReachesTheHistoryAndThePaste)
{
    platform.workspace().front = platform::RunningApplication{77, "gedit", "gedit"};
    keyboard->modifier(61, true);
    keyboard->modifier(61, false);
    run();
    ASSERT_EQ(controller->state(), State::listening);
    speak();
    keyboard->modifier(61, true);
    run();
    ASSERT_EQ(controller->state(), State::transcribing);
    speech->lastTask().final("hello from the keyboard");
    platform.loop().runUntilIdle();
    EXPECT_EQ(History::mostRecentText(), "Hello from the keyboard");
    platform.loop().advanceBy(0.06);
    ASSERT_EQ(keyboard->pastes.size(), 1u);
    EXPECT_EQ(pasteboard->strings().back(), "Hello from the keyboard");
}

TEST_F(DictationKeysTest, TestUtterances)
{
    controller->runTestUtterance(std::nan(""));
    controller->runTestUtterance(-1);
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_NE(log().find("test utterance refused"), std::string::npos);

    // A test dictation whose capture comes up late still ends after its seconds.
    audio->failStarts(1, {"PulseAudio", 6, "Connection refused"});
    controller->runTestUtterance(0.2);
    platform.loop().advanceBy(0.2);
    EXPECT_EQ(controller->state(), State::idle);
    platform.loop().advanceBy(0.2);
    EXPECT_EQ(controller->state(), State::transcribing);
}

// Seconds beyond what a timer holds (and what a 64-bit integer holds) end the test dictation after the
// longest timer, about 24.8 days.
TEST_F(DictationKeysTest, TestUtteranceTooLongForATimerEndsAfterTheLongestOne)
{
    controller->runTestUtterance(1e19);
    ASSERT_EQ(controller->state(), State::listening);
    EXPECT_NE(log().find("test utterance started, will stop after 2147483s"), std::string::npos);
    platform.loop().advanceBy(2147483.0);
    EXPECT_EQ(controller->state(), State::listening);
    platform.loop().advanceBy(1.0);
    EXPECT_EQ(controller->state(), State::transcribing);
}

TEST_F(DictationKeysTest, PasteLastWithAnEmptyHistoryFlashes)
{
    controller->pasteLast();
    EXPECT_EQ(hud->states(), std::vector<std::string>{"No dictation yet"});
    EXPECT_TRUE(keyboard->pastes.empty());
}

// Recording keys: the key-down monitor, the recorder buttons, the labelled row and the chip, driven by key
// events with native X11 codes; and the key tap standing aside while a key is recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "ControllerHarness.h"
#include "KeyEvents.h"
#include "OffscreenApp.h"
#include "foundations/KeyRecording.h"
#include "foundations/Prefs.h"
#include "foundations/kit/CyberCard.h"
#include "foundations/kit/KitLabel.h"
#include "settings/controls/ChipLabel.h"
#include "settings/keys/KeyChip.h"
#include "settings/keys/KeyRecorder.h"
#include "settings/keys/KeyRow.h"

using namespace orvane;
using namespace orvane::test;
using platform::KeyFlag::command;
using platform::KeyFlag::control;
using platform::KeyFlag::option;
using platform::KeyFlag::shift;

namespace {

// A text field that counts the key presses that reach it.
class CountingField : public QLineEdit {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++presses;
        QLineEdit::keyPressEvent(event);
    }
};

// A window as the settings window holds recorders: a focused text field, a window action on Ctrl+Q, and a
// card with a labelled recorder and a chip, each on a binding of its own.
class Recorders : public QWidget {
public:
    Recorders()
    {
        auto* column = new QVBoxLayout(this);
        field = new CountingField;
        column->addWidget(field);
        card = new CyberCard("keys", "KEYS", "");
        row = new KeyRow("FEEDBACK KEY", Binding<std::optional<KeyBinding>>::to(rowKey), "none",
                         [this](const std::optional<KeyBinding>& key) { rowCalls.push_back(key); });
        chip = new KeyChip(
            Binding<std::optional<KeyBinding>>::to(chipKey), [this] { return chipKey.has_value(); },
            [this](const std::optional<KeyBinding>& key) { chipCalls.push_back(key); });
        card->addContent(row);
        card->addContent(chip);
        column->addWidget(card);
        quit = new QAction(this);
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        addAction(quit);
        QObject::connect(quit, &QAction::triggered, this, [this] { ++quits; });
        resize(420, 300);
        show();
        activateWindow();
        QCoreApplication::processEvents();
        field->setFocus();
        card->header()->click();
        runAnimationsToEnd(*this);
    }

    std::optional<KeyBinding> rowKey, chipKey;
    std::vector<std::optional<KeyBinding>> rowCalls, chipCalls;
    int quits = 0;
    CountingField* field = nullptr;
    CyberCard* card = nullptr;
    KeyRow* row = nullptr;
    KeyChip* chip = nullptr;
    QAction* quit = nullptr;
};

class KeyCaptureTest : public ViewTest {
protected:
    KeyCaptureTest()
    {
        platform.services().keyboard = keyboard;
        platform.apply();
    }
    ~KeyCaptureTest() override { EXPECT_FALSE(KeyRecording::active()) << "a capture outlived its test"; }

    // Starts a capture on the row's recorder (chip false) or the chip.
    void start(bool onChip)
    {
        if (onChip)
            window.chip->tap();
        else
            window.row->recorder()->mainButton()->click();
        ASSERT_TRUE(capturing(onChip));
    }
    bool capturing(bool onChip) const
    {
        return onChip ? window.chip->capturing() : window.row->recorder()->recording();
    }
    bool holdsMonitor(bool onChip) const
    {
        return onChip ? window.chip->capture().holdsMonitor() : window.row->recorder()->capture().holdsMonitor();
    }

    std::shared_ptr<ScriptedKeyboard> keyboard = std::make_shared<ScriptedKeyboard>(); // translates the events
    Recorders window;
};

TEST_F(KeyCaptureTest, APressedKeyIsRecordedWithItsModifiersAndReachesNothingElse)
{
    struct Case {
        const char* name;
        X11Key key;
        quint32 state;
        KeyBinding recorded;
    };
    const Case cases[] = {
        {"a letter", keys::a, 0, {0, 0}},
        {"Space", keys::space, 0, {49, 0}},
        {"F5", keys::f5, 0, {96, 0}},
        {"Ctrl+Alt+Space", keys::space, x11state::control | x11state::mod1, {49, control | option}},
        {"Shift+Super+A", keys::a, x11state::shift | x11state::mod4, {0, shift | command}},
        {"Caps Lock and Num Lock held", keys::a, x11state::lock | x11state::mod2 | x11state::shift, {0, shift}},
        {"Ctrl+Q, the window's quit", keys::q, x11state::control, {12, control}},
    };
    ASSERT_EQ(QApplication::focusWidget(), window.field);
    for (const bool onChip : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onChip ? " on the chip" : " on the row"));
            window.rowKey = window.chipKey = std::nullopt;
            window.rowCalls.clear();
            window.chipCalls.clear();
            start(onChip);
            EXPECT_TRUE(KeyRecording::active());
            EXPECT_TRUE(pressKey(window.field, c.key, c.state));

            EXPECT_EQ(onChip ? window.chipKey : window.rowKey, c.recorded);
            const auto& calls = onChip ? window.chipCalls : window.rowCalls;
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], c.recorded);
            EXPECT_FALSE(capturing(onChip));
            EXPECT_FALSE(holdsMonitor(onChip));
            EXPECT_FALSE(KeyRecording::active());
            EXPECT_EQ(window.field->presses, 0);
            EXPECT_EQ(window.quits, 0);
        }
    }
    EXPECT_TRUE(window.field->text().isEmpty());

    // Without a capture the same keys reach the field and the window's action.
    EXPECT_TRUE(pressKey(window.field, keys::a));
    EXPECT_EQ(window.field->text(), QStringLiteral("a"));
    EXPECT_TRUE(pressKey(window.field, keys::q, x11state::control));
    EXPECT_EQ(window.quits, 1);
}

// A lock key toggles its light and records nothing, alone or with a modifier: the capture goes on.
TEST_F(KeyCaptureTest, LockKeysRecordNothing)
{
    for (const X11Key& lock : {keys::capsLock, keys::numLock, keys::scrollLock}) {
        SCOPED_TRACE(lock.keycode);
        start(false);
        EXPECT_TRUE(pressKey(window.field, lock));
        EXPECT_TRUE(pressKey(window.field, lock, x11state::control));
        EXPECT_TRUE(capturing(false));
        EXPECT_TRUE(window.rowCalls.empty());
        EXPECT_EQ(window.rowKey, std::nullopt);
        EXPECT_TRUE(pressKey(window.field, keys::escape));
    }
    EXPECT_EQ(window.field->presses, 0);
}

// A pop-up of the application (the tray's menu) ends a capture as it opens: its keys are the menu's and
// record nothing. A tooltip is no pop-up and leaves the capture waiting.
TEST_F(KeyCaptureTest, APopUpMenuOpeningEndsTheCapture)
{
    for (const bool onChip : {false, true}) {
        SCOPED_TRACE(onChip ? "on the chip" : "on the row");
        start(onChip);
        QToolTip::showText(window.mapToGlobal(QPoint(10, 10)), QStringLiteral("a tip"), &window);
        QCoreApplication::processEvents();
        EXPECT_TRUE(capturing(onChip));
        QToolTip::hideText();

        QMenu menu;
        menu.addAction(QStringLiteral("Settings…"));
        menu.addAction(QStringLiteral("Quit"));
        menu.popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        EXPECT_FALSE(capturing(onChip));
        EXPECT_FALSE(holdsMonitor(onChip));
        EXPECT_FALSE(KeyRecording::active());
        pressKey(&menu, keys::down); // the menu's own key: it moves to its first item
        EXPECT_EQ(menu.activeAction(), menu.actions().at(0));
        EXPECT_TRUE(window.rowCalls.empty() && window.chipCalls.empty());
        menu.close();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(window.rowKey, std::nullopt);
    EXPECT_EQ(window.chipKey, std::nullopt);
}

TEST_F(KeyCaptureTest, ModifiersAloneRepeatsAndKeysWithoutACodeKeepItWaitingEscapeCancels)
{
    for (const bool onChip : {false, true}) {
        SCOPED_TRACE(onChip ? "on the chip" : "on the row");
        window.rowCalls.clear();
        window.chipCalls.clear();
        start(onChip);
        EXPECT_TRUE(pressKey(window.field, keys::leftControl));
        EXPECT_TRUE(pressKey(window.field, keys::leftShift, x11state::control));
        EXPECT_TRUE(pressKey(window.field, keys::capsLock));
        EXPECT_TRUE(pressKey(window.field, keys::print));
        EXPECT_TRUE(pressKey(window.field, keys::a, 0, true));    // an auto-repeat
        EXPECT_TRUE(pressKey(window.field, {0, Qt::Key_A, "a"})); // no native code
        EXPECT_TRUE(capturing(onChip));
        EXPECT_TRUE(window.rowCalls.empty() && window.chipCalls.empty());

        // The next ordinary key is recorded with the modifiers then held.
        EXPECT_TRUE(pressKey(window.field, keys::a, x11state::control | x11state::shift));
        EXPECT_EQ(onChip ? window.chipKey : window.rowKey, KeyBinding(0, control | shift));
        EXPECT_FALSE(capturing(onChip));
    }
    EXPECT_EQ(window.field->presses, 0);

    // Escape, alone or with modifiers, ends the capture and leaves the key as it was.
    for (const quint32 state : {0u, x11state::control | x11state::shift, x11state::mod4}) {
        for (const bool onChip : {false, true}) {
            window.rowCalls.clear();
            window.chipCalls.clear();
            if (onChip)
                window.chipKey.reset(); // a chip holding a key would be cleared by its tap
            start(onChip);
            EXPECT_TRUE(pressKey(window.field, keys::escape, state));
            EXPECT_FALSE(capturing(onChip));
            EXPECT_FALSE(holdsMonitor(onChip));
            EXPECT_TRUE(window.rowCalls.empty() && window.chipCalls.empty());
        }
    }
    EXPECT_EQ(window.rowKey, KeyBinding(0, control | shift));
    EXPECT_EQ(window.chipKey, std::nullopt);
    EXPECT_EQ(window.field->presses, 0);
}

TEST_F(KeyCaptureTest, TapsClearAndCollapseEndACaptureAndTheTextsFollow)
{
    KeyRecorder& recorder = *window.row->recorder();
    EXPECT_EQ(recorder.title(), "RECORD");
    EXPECT_TRUE(recorder.clearButton()->isHidden());
    EXPECT_EQ(window.row->statusText(), "NONE");
    EXPECT_EQ(window.chip->title(), "Record…");
    EXPECT_FALSE(window.chip->label()->isSelected());

    // A second tap abandons the capture.
    recorder.mainButton()->click();
    EXPECT_EQ(recorder.title(), "PRESS A KEY…");
    EXPECT_EQ(recorder.mainButton()->text(), QStringLiteral("PRESS A KEY…"));
    recorder.mainButton()->click();
    EXPECT_FALSE(recorder.recording());
    EXPECT_FALSE(recorder.capture().holdsMonitor());
    window.chip->tap();
    EXPECT_EQ(window.chip->title(), "Press a key…");
    EXPECT_TRUE(window.chip->label()->isSelected()) << "a waiting chip is lit";
    window.chip->tap();
    EXPECT_FALSE(window.chip->capturing());
    EXPECT_TRUE(window.rowCalls.empty() && window.chipCalls.empty());

    // Recorded keys show their names; the row says CUSTOM and offers CLEAR.
    recorder.mainButton()->click();
    pressKey(window.field, keys::space, x11state::control | x11state::mod1);
    window.chip->tap();
    pressKey(window.field, keys::f5);
    EXPECT_EQ(recorder.title(), "Ctrl+Alt+Space");
    EXPECT_EQ(window.row->statusText(), "CUSTOM");
    EXPECT_EQ(window.row->status()->text(), QStringLiteral("CUSTOM"));
    EXPECT_FALSE(recorder.clearButton()->isHidden());
    EXPECT_EQ(window.chip->title(), "F5");
    EXPECT_EQ(window.chip->label()->title(), "F5");
    EXPECT_TRUE(window.chip->label()->isSelected());

    // CLEAR during a capture clears and lets the capture go on.
    recorder.mainButton()->click();
    recorder.clearButton()->click();
    EXPECT_EQ(window.rowKey, std::nullopt);
    EXPECT_EQ(window.rowCalls.back(), std::nullopt);
    EXPECT_TRUE(recorder.recording());
    EXPECT_TRUE(recorder.clearButton()->isHidden());
    EXPECT_EQ(window.row->statusText(), "NONE");

    // Collapsing the card ends it, with the binding as it was.
    window.card->header()->click();
    runAnimationsToEnd(window);
    EXPECT_FALSE(recorder.recording());
    EXPECT_FALSE(recorder.capture().holdsMonitor());
    EXPECT_FALSE(KeyRecording::active());
    EXPECT_EQ(window.rowKey, std::nullopt);

    // A chip holding a key: one tap clears it, the next starts a capture; hiding the window ends that.
    window.card->header()->click();
    runAnimationsToEnd(window);
    window.chipCalls.clear();
    window.chip->tap();
    EXPECT_EQ(window.chipKey, std::nullopt);
    ASSERT_EQ(window.chipCalls.size(), 1u);
    EXPECT_EQ(window.chipCalls[0], std::nullopt);
    EXPECT_FALSE(window.chip->capturing());
    EXPECT_EQ(window.chip->title(), "Record…");
    window.chip->tap();
    EXPECT_TRUE(window.chip->capturing());
    window.hide();
    EXPECT_FALSE(window.chip->capturing());
    EXPECT_FALSE(KeyRecording::active());

    // Another application taking the keyboard ends a capture too.
    window.show();
    window.chip->tap();
    ASSERT_TRUE(window.chip->capturing());
    QEvent deactivated(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivated);
    EXPECT_FALSE(window.chip->capturing());
    EXPECT_FALSE(KeyRecording::active());
}

// The controller's key tap while a chip records: its grabs are given up and the recorded trigger key starts
// nothing until the capture ends, when both come back.
class TapStandingAsideTest : public ::testing::Test, protected ControllerHarness {
protected:
    TapStandingAsideTest()
    {
        offscreenApp();
        create(DictationController::defaultCollaborators());
        Prefs::setBinding(KeyBinding(49, control | option), "customTriggerKey");
        controller->start();
    }
    ScriptedKeyboard::Delivery hear(const platform::KeyEvent& event)
    {
        auto delivery = keyboard->deliver(event);
        run();
        return delivery;
    }
};

TEST_F(TapStandingAsideTest, ACaptureEmptiesTheSwallowableSetAndTheTapActsOnNoKey)
{
    const std::vector<platform::KeyChord> grabbed = keyboard->swallowable;
    ASSERT_FALSE(grabbed.empty());
    // The chip stores what it records as the trigger key at once, as the card's reaction does.
    KeyChip chip(
        {[] { return Prefs::binding("customTriggerKey"); },
         [](const std::optional<KeyBinding>& key) { Prefs::setBinding(key, "customTriggerKey"); }},
        [] { return false; }, nullptr);
    chip.show();
    chip.tap(); // clears the recorded Ctrl+Alt+Space
    chip.tap();
    ASSERT_TRUE(chip.capturing());
    EXPECT_TRUE(keyboard->swallowable.empty());
    EXPECT_EQ(keyboard->swallowableSets.back(), std::vector<platform::KeyChord>{});

    // The trigger, a key stored meanwhile and Escape reach the window and start nothing.
    Prefs::setBinding(KeyBinding(49, control | option), "customFeedbackKey");
    EXPECT_TRUE(keyboard->swallowable.empty()) << "no grab while a key is recorded";
    EXPECT_FALSE(hear(ScriptedKeyboard::keyDown(49, control | option)).swallowed);
    EXPECT_FALSE(hear(ScriptedKeyboard::keyDown(9, control | command)).swallowed);
    keyboard->modifier(61, true);
    keyboard->modifier(61, false);
    run();
    EXPECT_EQ(controller->state(), DictationController::State::idle);
    EXPECT_EQ(log().find("paste-last shortcut"), std::string::npos);
    EXPECT_EQ(log().find("feedback hotkey"), std::string::npos);

    // F5 is recorded while it is still down; the tap hears the press only after the capture ended and the
    // key became the trigger, and ignores it up to its release.
    keyboard->keysDown.insert(96);
    pressKey(&chip, keys::f5);
    EXPECT_EQ(Prefs::binding("customTriggerKey"), KeyBinding(96, 0));
    EXPECT_FALSE(keyboard->swallowable.empty());
    EXPECT_NE(std::find(keyboard->swallowable.begin(), keyboard->swallowable.end(), platform::KeyChord{96, 0}),
              keyboard->swallowable.end());
    hear(ScriptedKeyboard::keyDown(96));
    EXPECT_EQ(controller->state(), DictationController::State::idle);
    keyboard->keysDown.erase(96);
    hear(ScriptedKeyboard::keyUp(96));

    // The next press is the trigger's.
    EXPECT_TRUE(hear(ScriptedKeyboard::keyDown(96)).swallowed);
    EXPECT_EQ(controller->state(), DictationController::State::listening);
    controller->supersede();
    run();
}

} // namespace
